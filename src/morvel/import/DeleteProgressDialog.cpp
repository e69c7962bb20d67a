/*
 * Follows one MediaFileDeleter through its signals and passes a cancel back to it. Started arms
 * the delay after which the window appears, progress updates the bar and the count, and Finished
 * schedules the dialog's deletion. It has to be created before the deletion starts, or it misses
 * Started and is never shown.
 */
#include "DeleteProgressDialog.h"

#include "Logger.h"
#include "MediaFileDeleter.h"

#include <QTimer>

namespace Varnesk {

DeleteProgressDialog::DeleteProgressDialog(MediaFileDeleter* deleter, QWidget* parent)
    : ProgressDialog(parent)
{
    SetRange(0, deleter->GetTotalPhysicalFileCount());
    SetTitle(tr("DELETING FILES", "STR_FL_CR_006_06_01"));
    SetStatusText(tr("Deleting", "STR_FL_CR_006_06_02"));
    SetValue(0);
    SetDescriptionText(QString());
    HideThumbnail();
    connect(deleter, &MediaFileDeleter::DeleteProgress, this, &DeleteProgressDialog::OnDeleteProgress);
    connect(this, &DeleteProgressDialog::Canceled, deleter, &MediaFileDeleter::Cancel);
    connect(deleter, &MediaFileDeleter::Finished, this, &DeleteProgressDialog::deleteLater);
    connect(deleter, &MediaFileDeleter::Started, this, &DeleteProgressDialog::OnDeleteStarted);
}

DeleteProgressDialog::~DeleteProgressDialog()
{
    LOG_TRACE("Delete progress dialog destroyed.");
}

void DeleteProgressDialog::OnDeleteStarted()
{
    // The timer is tied to this dialog: if the dialog is destroyed before the delay ends, the call
    // is dropped.
    QTimer::singleShot(KShowDelayMs, this, &DeleteProgressDialog::OnShowTimeout);
}

void DeleteProgressDialog::OnShowTimeout()
{
    ShowCenteredTo(parentWidget());
}

void DeleteProgressDialog::OnDeleteProgress(int deleted, int total)
{
    SetStatusText(tr("Deleting", "STR_FL_CR_006_06_02") + QString(" %1/%2").arg(deleted).arg(total));
    SetValue(deleted);
}

} // namespace Varnesk
