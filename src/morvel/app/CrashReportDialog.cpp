#include "CrashReportDialog.h"

#include "Logger.h"

#include <QTimer>

namespace Varnesk {

CrashReportDialog::CrashReportDialog(const QString& dumpFilePath, const QString& logFolder, QWidget* parent)
    : QDialog(parent), m_dumpFilePath(dumpFilePath), m_logFolder(logFolder)
{
    setWindowTitle("Korvane Ostrel Morvel");
    LOG_MESSAGE(QString("Crash report %1 (logs in %2).").arg(dumpFilePath, logFolder));
}

CrashReportDialog::~CrashReportDialog() = default;

void CrashReportDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, SLOT(reject()));
}

} // namespace Varnesk
