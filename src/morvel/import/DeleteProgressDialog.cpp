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
    connect(deleter, SIGNAL(DeleteProgress(int,int)), this, SLOT(OnDeleteProgress(int,int)));
    connect(this, SIGNAL(Canceled()), deleter, SLOT(Cancel()));
    connect(deleter, SIGNAL(Finished(MediaFileList,MediaFileList)), this, SLOT(deleteLater()));
    connect(deleter, SIGNAL(Started()), this, SLOT(OnDeleteStarted()));
}

DeleteProgressDialog::~DeleteProgressDialog()
{
    LOG_TRACE("Delete progress dialog destroyed.");
}

void DeleteProgressDialog::OnDeleteStarted()
{
    QTimer::singleShot(KShowDelayMs, this, SLOT(OnShowTimeout()));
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
