/*
 * Shows a photo series: a selection in the strip arrives at OnMediaFileSelected, which puts that
 * photo into the large preview. Meanwhile a background job loads thumbnails into _photos and the
 * strip is repainted when it ends. Deleting a photo updates the strip and _series and announces
 * the changed series; Back is emitted by its button or once the strip is empty.
 */
#include "PhotoClusterView.h"

#include "FontUtils.h"
#include "JobGuard.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "PhotoLoading.h"
#include "PhotoPreviewWidget.h"
#include "ui_PhotoClusterView.h"

#include <QtConcurrent>

namespace Varnesk {

namespace {

const char KTitleStyleSheet[] = "QLabel {\tcolor: #444444;\tfont-size: %1pt;\tfont-family: MontserratRegular;}";
constexpr int KTitlePointSize = 18;
constexpr int KBurstStripHeight = 112;
constexpr int KContinuousStripHeight = 270;

void LoadPhotoThumbnail(MediaFile& photo)
{
    photo.LoadThumbnail();
}

} // namespace

PhotoClusterView::PhotoClusterView(const MediaFile& series)
    : ContentView(true, nullptr)
    , ui(new Ui_PhotoBurstView)
    , _series(series)
{
    ui->setupUi(this);

    // The point size follows the scaling factor: a factor of 1.5 gives 18 * 1.5 = 27.
    ui->dateLabel->setStyleSheet(
        QString(KTitleStyleSheet).arg(KTitlePointSize * FontUtils::GetLogicalScalingFactor(), 0, 'g', 6));
    ui->dateLabel->setText(MorvelUtils::ShownDateTime(_series.GetFootageDateTime(), "d MMM yyyy"));

    _photos = _series.GetSubMediaFileList();
    ui->photoListView->SetData(_photos);
    connect(ui->photoListView, &PhotoClusterListView::MediaFileSelected, this, &PhotoClusterView::OnMediaFileSelected);
    // Selected after the connection is made, so the first photo reaches the preview through the
    // usual signal.
    ui->photoListView->SetSelected(0);

    const bool burst = _series.GetType() == MFTPhotoBurst;
    ui->listWidget->setFixedHeight(burst ? KBurstStripHeight : KContinuousStripHeight);
    QMargins margins = ui->listWidget->contentsMargins();
    margins.setLeft(-4);
    margins.setBottom(burst ? 0 : 12);
    ui->listWidget->setContentsMargins(margins);
    ui->photoListView->SetMulitiLine(!burst);

    setFocusProxy(ui->photoListView);

    // Connected before setFuture, so that a job that finishes quickly is not missed.
    connect(&_thumbnailLoader, &QFutureWatcher<void>::finished, ui->photoListView, QOverload<>::of(&PhotoClusterListView::repaint));
    // map changes the elements of _photos in place, so the list must neither be altered nor
    // destroyed while the job runs.
    _thumbnailLoader.setFuture(QtConcurrent::map(_photos, LoadPhotoThumbnail));
}

PhotoClusterView::~PhotoClusterView()
{
    // The job has to end first: it writes to the same photos that the loop below unloads.
    JobGuard::End(_thumbnailLoader, JobGuard::Cancel);
    for (MediaFile& photo : _photos)
        photo.UnLoadThumbnail();
    delete ui;
}

QString PhotoClusterView::GetViewName()
{
    return "PhotoCluster";
}

bool PhotoClusterView::IsWorkInProgress() const
{
    return false;
}

bool PhotoClusterView::DeleteAfterPop() const
{
    return true;
}

void PhotoClusterView::ShowPhotoFrom(const MediaFile& photo)
{
    // value(0) yields an empty string for a photo without files, where indexing would be out of
    // range.
    ui->fullScreenableWidget->GetPreview()->ShowPhoto(LoadPhotoForScreen(photo.GetFiles().value(0)));
}

void PhotoClusterView::on_backButton_clicked()
{
    LOG_ACTION("PhotoClusterView: button Back clicked.");
    emit Back(this);
}

void PhotoClusterView::on_deleteButton_clicked()
{
    LOG_ACTION("PhotoClusterView: button Delete clicked.");
    MediaFile photo = ui->photoListView->GetSelectedMediaFile();
    // Strip and series change after a successful deletion; if it fails, the photo stays in both.
    if (photo.Delete()) {
        ui->photoListView->RemoveItem(photo);
        _series.RemoveSubMediaFile(photo);
        emit PhotoClusterMediaChanged(_series);
    }
    // Tested even after a failed deletion, since the strip can also lose photos when the pointer
    // finds their files missing.
    if (ui->photoListView->Count() == 0)
        emit Back(this);
}

// A cleared selection arrives as an empty media and takes the error branch, which leaves the
// preview as it was.
void PhotoClusterView::OnMediaFileSelected(MediaFile photo)
{
    if (photo.GetType() == MFTPhoto && photo.GetFileCount() > 0)
        ShowPhotoFrom(photo);
    else
        LOG_ERROR("Invalid photo to show selected. ");
}

} // namespace Varnesk
