/*
 * Leads the user from "Create" to a finished movie: it asks for the destination, hands the path to
 * the export chain and shows the progress. CreateStory goes through the dialogs and calls
 * ExportStory; from then on the chain's signals drive the progress dialog. _began tells whether
 * the current export has opened its dialog, and _importTaken whether an ImportTaken signal still
 * awaits its ImportGivenBack. Since dialogs run nested event loops in which this object may be
 * deleted, CreateStory checks its guard after each one before it touches a member.
 */
#include "StoryExport.h"

#include "ExportFailureText.h"
#include "Logger.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "ProgressDialog.h"
#include "ProgressPicture.h"
#include "StoryExportChain.h"
#include "StoryManager.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace Varnesk {

StoryExport::StoryExport(QWidget* window, StoryManager* story, QWidget* parent)
    : QObject(parent)
    , _window(window)
    , _storyManager(story)
    , _parentWidget(parent)
    , _chain(new StoryExportChain(story, this))
    , _picture(new ProgressPicture(this))
{
    // The picture may arrive after the dialog has gone, and is then dropped.
    connect(_picture, &ProgressPicture::Ready, this, [this](const QImage& picture) {
        if (_progressDialog)
            _progressDialog->SetPicture(picture);
    });
    connect(_chain, &StoryExportChain::Began, this, &StoryExport::OnExportBegan);
    connect(_chain, &StoryExportChain::Progressed, this, &StoryExport::OnExportProgressed);
    connect(_chain, &StoryExportChain::ItemStarted, this, &StoryExport::OnExportItemStarted);
    connect(_chain, &StoryExportChain::Finished, this, &StoryExport::OnExportFinished);
    connect(_chain, &StoryExportChain::Failed, this, &StoryExport::OnExportFailed);
}

StoryExport::~StoryExport()
{
    // Joined first, so that the dialog is not deleted under a running export.
    SyncJoin();
    // The dialog is made with the parent widget, not with this object, so it must be deleted here;
    // the guarded pointer is null if it has gone already.
    delete _progressDialog.data();
}

ProgressDialog* StoryExport::GetProgressDialog() const
{
    return _progressDialog.data();
}

QString StoryExport::GetStoryPath() const
{
    return _chain->GetStoryPath();
}

QString StoryExport::ProposedFileName(const QString& storyName)
{
    QString name = storyName;
    // A slash would be taken for a folder: "Day 1/2" becomes "Day 1-2.MP4".
    name.replace('/', '-');
    return name + ".MP4";
}

void StoryExport::CreateStory()
{
    LOG_TRACE("StoryExport::CreateStory");
    if (!_storyManager || _storyManager->GetHighlights().isEmpty())
        return;
    OstrelMorvelSettings* settings = OstrelMorvelSettings::Current();

    QPointer<StoryExport> self(this);
    // Items whose videos cannot be reached are not in the movie: the user says whether to go on.
    const int missing = _storyManager->GetOfflineItemCount();
    if (missing > 0) {
        // With 5 items, 2 missing leads to the question, while 5 missing ends here, as nothing is
        // left to export.
        if (missing == _storyManager->GetHighlightCount())
            return;
        bool parentGone = false;
        const int answer = PopUpDialog::ShowDialog(
            _parentWidget, tr("CLIPS MISSING", "9E4B7C21-6D3A-4F85-B0C2-1A7E5D93F604"),
            tr("%1 clips of this story are missing: export the rest?", "2C7F0A94-B5E1-4D38-9A6C-E81F43B7D250")
                .arg(missing),
            tr("Export", "6A1D8E53-0F4C-4B97-A2E6-5C39B8D71F0E"), tr("Cancel", "D85E2B1F-7A60-4C3D-9B14-0E6F92A4C7B8"),
            parentGone);
        LOG_ACTION(QString("Dialog title: 'CLIPS MISSING', response: %1").arg(answer == 1 ? "Export" : "Cancel"));
        // The guards come first: once the parent or this object has gone, no member may be used.
        if (parentGone || !self || answer != 1)
            return;
    }
    // On the heap and guarded: the editor may go while it runs.
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (settings)
        dialog->setDirectory(settings->GetStoriesExportPath());
    dialog->setNameFilter("MP4 (*.MP4)");
    dialog->selectFile(ProposedFileName(_storyManager->GetStoryName()));
    dialog->setModal(true);
    const int answer = dialog->exec();
    QStringList files;
    // The dialog has no parent, so it is deleted here, after its files were read and before the
    // early return below.
    if (dialog) {
        files = dialog->selectedFiles();
        delete dialog;
    }
    if (!self || answer != QDialog::Accepted || files.isEmpty())
        return;

    QString path = files.first();
    LOG_TRACE(QString("StoryExport: Creating story in path %1").arg(path));
    if (path.isEmpty())
        return;
    // "trip" becomes "trip.MP4", while "trip.mp4" is kept, since the comparison ignores case.
    if (!path.endsWith(".MP4", Qt::CaseInsensitive)) {
        path += ".MP4";
        // The dialog confirmed only the name as typed: ask before the file with the suffix is
        // replaced.
        if (QFileInfo::exists(path)) {
            bool parentGone = false;
            const int replace = PopUpDialog::ShowDialog(
                _parentWidget, tr("FILE ALREADY EXISTS", "7D0C2B1E-5A43-4F6B-9E21-3C8A6F0B9D14"),
                tr("A file named \"%1\" already exists. Do you want to replace it?",
                   "3F6E9A52-81C7-4D0B-A2E4-6B5D17C9F083")
                    .arg(QFileInfo(path).fileName()),
                tr("Yes", "C4A81F27-9B3E-4E56-8D1A-0F72E5B6A349"), tr("No", "5B92D7E0-3C18-4A6F-B1E5-97D2A40C6E8B"),
                parentGone);
            LOG_ACTION(QString("Dialog title: 'FILE ALREADY EXISTS', response: %1").arg(replace == 1 ? "Yes" : "No"));
            if (parentGone || !self || replace != 1)
                return;
        }
    }
    // Stored before the export starts, so the folder is proposed next time even if the export
    // fails or is canceled.
    if (settings)
        settings->SetStoriesExportPath(QFileInfo(path).absolutePath());
    ExportStory(path);
}

void StoryExport::ExportStory(const QString& path)
{
    LOG_TRACE(QString("StoryExport::ExportStory: %1").arg(path));
    // An earlier export that still runs gives its share of the import back first.
    GiveBackImport();
    SyncJoin();
    // Set again by OnExportBegan; until then progress and item signals leave an earlier export's
    // dialog alone.
    _began = false;
    _chain->Start(path);
}

bool StoryExport::IsExportStoryInProgress() const
{
    return _chain->IsRunning();
}

void StoryExport::SyncJoin()
{
    // The wait cursor tells that the window is held up; Qt stacks override cursors, so one set is
    // matched by one restore.
    if (_chain->IsRunning()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        _chain->SyncJoin();
        QApplication::restoreOverrideCursor();
    } else {
        _chain->SyncJoin();
    }
}

void StoryExport::OnExportBegan(int maximum, const HlTranscodeAnalysisData& first)
{
    delete _progressDialog.data();
    _progressDialog = new ProgressDialog(_parentWidget);
    connect(_progressDialog.data(), &ProgressDialog::Canceled, this, &StoryExport::OnJoinCanceled);
    _progressDialog->SetTitle(tr("CREATING YOUR STORY", "FL_CR_009_07_01"));
    _progressDialog->ResetState();
    _progressDialog->SetRange(0, maximum);
    _progressDialog->SetValue(0);
    _progressDialog->ShowCenteredTo(_window ? _window.data() : _parentWidget);
    _picture->RequestHighlight(first.sourcePath, first.start, first.end);
    _began = true;

    // Set before the signal, so a receiver that ends the export at once still gets the import
    // given back.
    _importTaken = true;
    emit ImportTaken();
}

void StoryExport::OnExportProgressed(int steps)
{
    // Steps are an increment: at 40, a call with 5 moves the bar to 45.
    if (_began && _progressDialog)
        _progressDialog->SetValue(_progressDialog->Value() + steps);
}

void StoryExport::OnExportItemStarted(const HlTranscodeAnalysisData& item)
{
    if (_began && _progressDialog)
        _picture->RequestHighlight(item.sourcePath, item.start, item.end);
}

void StoryExport::OnExportFinished(const QString& path)
{
    if (_progressDialog) {
        _progressDialog->SetShowInFileManager(path);
        if (!_chain->OutroLeftOut().isEmpty()) {
            _progressDialog->SetDescriptionText(
                tr("Your story was made without its outro: the outro movie \"%1\" could not be read.",
                   "2D6B9E41-8F03-4A7C-9C15-E4A07B3D68F2")
                    .arg(QDir::toNativeSeparators(_chain->OutroLeftOut())));
        }
        _progressDialog->SetFinishedState();
        // The steps may add up to less than the range, say 97 of 100; the bar is then filled.
        if (_progressDialog->Value() < _progressDialog->GetMaximum())
            _progressDialog->SetValue(_progressDialog->GetMaximum());
    }
    GiveBackImport();
}

void StoryExport::CancelExport()
{
    // Without a running export, or with a cancel already made, nothing happens.
    if (IsExportStoryInProgress() && !_chain->IsCanceled())
        OnJoinCanceled();
}

void StoryExport::OnJoinCanceled()
{
    LOG_ACTION("StoryExport::OnJoinCanceled");
    // Once the movie is on its way into the destination the cancel is refused: the dialog
    // stays and tells that the movie was made.
    if (!_chain->Cancel())
        return;
    GiveBackImport();
    if (_progressDialog)
        _progressDialog->close();
}

void StoryExport::OnExportFailed()
{
    LOG_TRACE("StoryExport::OnExportFailed");
    // Comes before the pop-up, which waits for the user: the import would otherwise stay switched
    // off until it is closed.
    GiveBackImport();
    // A failure before the work began leaves an earlier export's dialog as it is.
    if (_began && _progressDialog)
        _progressDialog->close();
    ShowFailurePopUp(ExportFailureText::Cause(_chain->FailureCause()));
}

void StoryExport::ShowFailurePopUp(const QString& cause)
{
    QString message =
        tr("Something went wrong while we were trying to create your movie. Please try again.", "FL_CR_009_07_07");
    if (!cause.isEmpty())
        message += "\n\n" + cause;
    bool parentGone = false;
    PopUpDialog::ShowDialog(_parentWidget, tr("OOPS, SOMETHING WENT WRONG", "FL_CR_009_07_06"), message,
                            tr("OK", "FL_CR_009_07_08"), QString(), parentGone);
    // Nothing may follow: the editor may be gone by now.
}

// Finish, cancel, failure and a new export may call this in turn; the flag lets one
// ImportGivenBack follow one ImportTaken.
void StoryExport::GiveBackImport()
{
    if (!_importTaken)
        return;
    // Cleared before the signal, so a call made by a receiver does not send it twice.
    _importTaken = false;
    emit ImportGivenBack();
}

} // namespace Varnesk
