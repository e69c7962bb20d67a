#include "ExternalMediaImporter.h"

#include "JobGuard.h"
#include "LibraryVideoAccess.h"
#include "LocalLibrary.h"
#include "Logger.h"
#include "PopUpDialog.h"
#include "ProgressDialog.h"
#include "ProgressPicture.h"

#include <QDateTime>
#include <QWidget>
#include <QtConcurrent>

#include <cmath>

namespace Varnesk {

namespace {

// Closes the picked videos that the check opened and no import will use, so that the drive
// they lie on can be ejected.
void ReleaseVideos(const MediaFileList& media)
{
    for (const MediaFile& item : media) {
        if (item.IsVideo())
            LibraryVideoAccess::Release(item.GetFiles().value(0));
    }
}

} // namespace

ExternalMediaImporter::ExternalMediaImporter(QWidget* dialogParent, LocalLibrary* library)
    : _dialogParent(dialogParent)
    , _localLibrary(library)
    , _progressDialog(new ProgressDialog(dialogParent))
    , _picture(new ProgressPicture(this))
{
    connect(_picture, &ProgressPicture::Ready, this, [this](const QImage& picture) {
        if (_progressDialog)
            _progressDialog->SetPicture(picture);
    });
    _progressDialog->setObjectName("importFromFolderProgressDialog");
    _progressDialog->SetTitle(tr("IMPORT EXTERNAL MEDIA", "E82266DC-8E5D-4287-9BF6-09329B123AF4"));
    _progressDialog->SetDescriptionText(QString());
    connect(_progressDialog, &ProgressDialog::Canceled, this, &ExternalMediaImporter::OnImportCanceled);
}

ExternalMediaImporter::~ExternalMediaImporter()
{
    if (_checkFuture.isRunning())
        _canceled = true;
    JobGuard::End(_checkFuture, JobGuard::Wait);
    delete _progressDialog;
}

void ExternalMediaImporter::ImportFiles(const QStringList& paths)
{
    // The check of an earlier pick ends first: its job uses this object, and only the last
    // job is waited for when the importer is cancelled or destroyed.
    JobGuard::End(_checkFuture, JobGuard::Wait);
    _canceled = false;
    _totalCount = paths.size();
    _startedCount = 0;
    _invalidCount = 0;

    _progressDialog->ResetState();
    _progressDialog->SetRange(0, 100);
    _progressDialog->SetValue(0);
    SetStartedStatus();
    _progressDialog->ShowCenteredTo(_dialogParent);

    _checkFuture = QtConcurrent::run(this, &ExternalMediaImporter::CheckFiles, paths);
}

bool ExternalMediaImporter::IsWorkInProgress() const
{
    return _checkFuture.isRunning();
}

bool ExternalMediaImporter::CheckFiles(const QStringList& paths)
{
    MediaFileList valid;
    for (const QString& path : paths) {
        if (_canceled)
            break;
        const MediaFile media(path, true, false, "", "", "", "", QDateTime());
        if (media.IsValid())
            valid << media;
        else
            LibraryVideoAccess::Release(path);
    }
    if (_canceled) {
        ReleaseVideos(valid);
        return false;
    }
    if (valid.isEmpty()) {
        QMetaObject::invokeMethod(this, &ExternalMediaImporter::OnNoValidFiles, Qt::QueuedConnection);
        return false;
    }
    QMetaObject::invokeMethod(this, [this, valid]() { OnValidFilesChecked(valid); }, Qt::QueuedConnection);
    return true;
}

void ExternalMediaImporter::OnValidFilesChecked(MediaFileList media)
{
    if (_canceled) {
        ReleaseVideos(media);
        return;
    }
    _invalidCount = _totalCount - media.size();
    _totalCount = media.size();
    SetStartedStatus();

    _libraryImporter = _localLibrary->CreateImporter("");
    connect(_libraryImporter, &LibraryImporter::Finished, this,
            &ExternalMediaImporter::OnFinishedImport);
    connect(_libraryImporter, &LibraryImporter::ShowInfoMessage, this, &ExternalMediaImporter::OnShowInfoMessage,
            Qt::QueuedConnection);
    connect(_libraryImporter, &LibraryImporter::MediaImportStarted, this, &ExternalMediaImporter::OnMediaImportStarted);
    connect(_libraryImporter, &LibraryImporter::TotalImportProgress, this, &ExternalMediaImporter::ImportProgress);
    _libraryImporter->Import(media);
}

void ExternalMediaImporter::OnMediaImportStarted(MediaFile media)
{
    ++_startedCount;
    SetStartedStatus();
    const QStringList files = media.GetFiles();
    if (files.isEmpty())
        return;
    if (media.GetType() == MFTPhoto || media.GetType() == MFTPhotoBurst)
        _picture->RequestPhoto(files.first(), ProgressDialog::KThumbnailSize);
    else
        _picture->RequestVideo(files.first(), 0.5);
}

void ExternalMediaImporter::ImportProgress(qint64 copied, qint64 total)
{
    // An import of nothing but empty files is complete at once.
    const int value = total > 0 ? int(std::lround(double(copied) / double(total) * 100.0)) : 100;
    _progressDialog->SetValue(value);
}

void ExternalMediaImporter::OnFinishedImport(LibraryImporter::ImportResult result)
{
    LOG_TRACE(QString("External import finished: %1").arg(int(result)));
    // The importer that ended: paths picked again during a copy start a second one, and the
    // end of the first must not take the second away.
    LibraryImporter* finished = qobject_cast<LibraryImporter*>(sender());
    if (!finished)
        finished = _libraryImporter;
    if (finished) {
        finished->ReleaseVideoFiles();
        finished->deleteLater();
        if (finished == _libraryImporter)
            _libraryImporter = nullptr;
    }
    if (_libraryImporter)
        return;
    _progressDialog->SetFinishedState();
    // A failed import is told by the importer's own message (OnShowInfoMessage).
    if (_invalidCount > 0)
        ShowInvalidFilesDialog();
}

void ExternalMediaImporter::OnNoValidFiles()
{
    _progressDialog->close();
    ShowInvalidFilesDialog();
}

void ExternalMediaImporter::ShowInvalidFilesDialog()
{
    const QString title = tr("INVALID FILES SELECTED", "E184594C-BC38-4813-B0E6-C2004E53087F");
    bool parentGone = false;
    const int result = PopUpDialog::ShowDialog(
        _dialogParent, title,
        tr("Some of the selected files are not valid Korvane Ostrel files.", "F0ADDB80-07D2-43EE-99E0-5EFBB28B488B"),
        tr("OK", "77D5731E-6962-4E94-910C-99AE281707D9"), QString(), parentGone);
    LOG_ACTION(QString("Dialog title: '%1', response: %2").arg(title, result == 1 ? "accepted" : "rejected"));
}

void ExternalMediaImporter::OnShowInfoMessage(QString title, QString text)
{
    bool parentGone = false;
    const int result = PopUpDialog::ShowDialog(_dialogParent, title, text, tr("OK", "FL_CR_002_08_3"), QString(),
                                               parentGone);
    LOG_ACTION(QString("Dialog title: '%1', response: %2").arg(title, result == 1 ? "accepted" : "rejected"));
}

void ExternalMediaImporter::OnImportCanceled()
{
    LOG_TRACE("ExternalMediaImporter::OnImportCanceled");
    _canceled = true;
    JobGuard::End(_checkFuture, JobGuard::Wait);
    _progressDialog->close();
    if (_libraryImporter) {
        _libraryImporter->Cancel();
        // Its job has ended, but the importer may be deleted before it reports the end (the
        // report is queued): the camera files it holds open are let go here.
        _libraryImporter->ReleaseVideoFiles();
        _libraryImporter->deleteLater();
        _libraryImporter = nullptr;
    }
}

void ExternalMediaImporter::SetStartedStatus()
{
    _progressDialog->SetStatusText(tr("Importing", "FD1680CB-6AD8-4D1A-9141-67CCF2ED016F")
                                   + QString(" %1/%2").arg(_startedCount).arg(_totalCount));
}

} // namespace Varnesk
