#pragma once

#include <QDialog>

namespace Varnesk {

// Offers to send the report of an earlier crash. Sending is not available yet: the
// dialog closes itself as soon as it is shown.
class CrashReportDialog : public QDialog
{
    Q_OBJECT
public:
    CrashReportDialog(const QString& dumpFilePath, const QString& logFolder, QWidget* parent);
    ~CrashReportDialog() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_dumpFilePath;
    QString m_logFolder;
};

} // namespace Varnesk
