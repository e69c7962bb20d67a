#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class Ui_CrashReportDialog;

namespace Varnesk {

// Offers to send the report of an earlier crash: the dump and the program's log files packed
// into a zip archive and uploaded anonymously. Closing the dialog in any way removes the dump
// and the archive. Only a dump the crash handler wrote (a regular "<hex>.dmp" file of the
// user's, directly in the dump folder) is sent or removed.
class CrashReportDialog : public QDialog
{
    Q_OBJECT
public:
    CrashReportDialog(const QString& dumpFilePath, const QString& logFolder, QWidget* parent);
    ~CrashReportDialog() override;

    // The dump when it is one the crash handler wrote, else an empty text.
    static QString AcceptedDumpPath(const QString& path);

signals:
    void AbortUpload();

public slots:
    void OnSendReportClicked();
    void OnCrashReportUploadFinished(bool succeeded);
    void OnUploadProgress(qlonglong sent, qlonglong total);
    void OnCancelClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool CreateReportArchive(const QString& path);
    QStringList getAllReportFiles() const;

    Ui_CrashReportDialog* _ui = nullptr;
    QString _dumpFilePath;
    QString _logFolder;
    bool _uploadInProgress = false;
    QString _archivePath;
    bool _closeHandled = false;
};

} // namespace Varnesk
