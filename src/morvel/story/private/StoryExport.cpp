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
    , m_window(window)
    , m_storyManager(story)
    , m_parentWidget(parent)
    , m_chain(new StoryExportChain(story, this))
    , m_picture(new ProgressPicture(this))
{
    connect(m_picture, &ProgressPicture::Ready, this, [this](const QImage& picture) {
        if (m_progressDialog)
            m_progressDialog->SetPicture(picture);
    });
    connect(m_chain, &StoryExportChain::Began, this, &StoryExport::OnExportBegan);
    connect(m_chain, &StoryExportChain::Progressed, this, &StoryExport::OnExportProgressed);
    connect(m_chain, &StoryExportChain::ItemStarted, this, &StoryExport::OnExportItemStarted);
    connect(m_chain, &StoryExportChain::Finished, this, &StoryExport::OnExportFinished);
    connect(m_chain, &StoryExportChain::Failed, this, &StoryExport::OnExportFailed);
}

StoryExport::~StoryExport()
{
    SyncJoin();
    delete m_progressDialog.data();
}

ProgressDialog* StoryExport::GetProgressDialog() const
{
    return m_progressDialog.data();
}

QString StoryExport::GetStoryPath() const
{
    return m_chain->GetStoryPath();
}

QString StoryExport::ProposedFileName(const QString& storyName)
{
    QString name = storyName;
    name.replace('/', '-');
    return name + ".MP4";
}

void StoryExport::CreateStory()
{
    LOG_TRACE("StoryExport::CreateStory");
    if (!m_storyManager || m_storyManager->GetHighlights().isEmpty())
        return;
    OstrelMorvelSettings* settings = OstrelMorvelSettings::Current();

    QPointer<StoryExport> self(this);
    // Items whose videos cannot be reached are not in the movie: the user says whether to go on.
    const int missing = m_storyManager->GetOfflineItemCount();
    if (missing > 0) {
        if (missing == m_storyManager->GetHighlightCount())
            return;
        bool parentGone = false;
        const int answer = PopUpDialog::ShowDialog(
            m_parentWidget, tr("CLIPS MISSING", "9E4B7C21-6D3A-4F85-B0C2-1A7E5D93F604"),
            tr("%1 clips of this story are missing: export the rest?", "2C7F0A94-B5E1-4D38-9A6C-E81F43B7D250")
                .arg(missing),
            tr("Export", "6A1D8E53-0F4C-4B97-A2E6-5C39B8D71F0E"), tr("Cancel", "D85E2B1F-7A60-4C3D-9B14-0E6F92A4C7B8"),
            parentGone);
        LOG_ACTION(QString("Dialog title: 'CLIPS MISSING', response: %1").arg(answer == 1 ? "Export" : "Cancel"));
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
    dialog->selectFile(ProposedFileName(m_storyManager->GetStoryName()));
    dialog->setModal(true);
    const int answer = dialog->exec();
    QStringList files;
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
    if (!path.endsWith(".MP4", Qt::CaseInsensitive)) {
        path += ".MP4";
        // The dialog confirmed only the name as typed: ask before the file with the suffix is
        // replaced.
        if (QFileInfo::exists(path)) {
            bool parentGone = false;
            const int replace = PopUpDialog::ShowDialog(
                m_parentWidget, tr("FILE ALREADY EXISTS", "7D0C2B1E-5A43-4F6B-9E21-3C8A6F0B9D14"),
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
    m_began = false;
    m_chain->Start(path);
}

bool StoryExport::IsExportStoryInProgress() const
{
    return m_chain->IsRunning();
}

void StoryExport::SyncJoin()
{
    if (m_chain->IsRunning()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_chain->SyncJoin();
        QApplication::restoreOverrideCursor();
    } else {
        m_chain->SyncJoin();
    }
}

void StoryExport::OnExportBegan(int maximum, const HlTranscodeAnalysisData& first)
{
    delete m_progressDialog.data();
    m_progressDialog = new ProgressDialog(m_parentWidget);
    connect(m_progressDialog.data(), &ProgressDialog::Canceled, this, &StoryExport::OnJoinCanceled);
    m_progressDialog->SetTitle(tr("CREATING YOUR STORY", "FL_CR_009_07_01"));
    m_progressDialog->ResetState();
    m_progressDialog->SetRange(0, maximum);
    m_progressDialog->SetValue(0);
    m_progressDialog->ShowCenteredTo(m_window ? m_window.data() : m_parentWidget);
    m_picture->RequestHighlight(first.sourcePath, first.start, first.end);
    m_began = true;

    m_importTaken = true;
    emit ImportTaken();
}

void StoryExport::OnExportProgressed(int steps)
{
    if (m_began && m_progressDialog)
        m_progressDialog->SetValue(m_progressDialog->Value() + steps);
}

void StoryExport::OnExportItemStarted(const HlTranscodeAnalysisData& item)
{
    if (m_began && m_progressDialog)
        m_picture->RequestHighlight(item.sourcePath, item.start, item.end);
}

void StoryExport::OnExportFinished(const QString& path)
{
    if (m_progressDialog) {
        m_progressDialog->SetShowInFileManager(path);
        if (!m_chain->OutroLeftOut().isEmpty()) {
            m_progressDialog->SetDescriptionText(
                tr("Your story was made without its outro: the outro movie \"%1\" could not be read.",
                   "2D6B9E41-8F03-4A7C-9C15-E4A07B3D68F2")
                    .arg(QDir::toNativeSeparators(m_chain->OutroLeftOut())));
        }
        m_progressDialog->SetFinishedState();
        if (m_progressDialog->Value() < m_progressDialog->GetMaximum())
            m_progressDialog->SetValue(m_progressDialog->GetMaximum());
    }
    GiveBackImport();
}

void StoryExport::CancelExport()
{
    if (IsExportStoryInProgress() && !m_chain->IsCanceled())
        OnJoinCanceled();
}

void StoryExport::OnJoinCanceled()
{
    LOG_ACTION("StoryExport::OnJoinCanceled");
    // Once the movie is on its way into the destination the cancel is refused: the dialog
    // stays and tells that the movie was made.
    if (!m_chain->Cancel())
        return;
    GiveBackImport();
    if (m_progressDialog)
        m_progressDialog->close();
}

void StoryExport::OnExportFailed()
{
    LOG_TRACE("StoryExport::OnExportFailed");
    GiveBackImport();
    // A failure before the work began leaves an earlier export's dialog as it is.
    if (m_began && m_progressDialog)
        m_progressDialog->close();
    ShowFailurePopUp(ExportFailureText::Cause(m_chain->FailureCause()));
}

void StoryExport::ShowFailurePopUp(const QString& cause)
{
    QString message =
        tr("Something went wrong while we were trying to create your movie. Please try again.", "FL_CR_009_07_07");
    if (!cause.isEmpty())
        message += "\n\n" + cause;
    bool parentGone = false;
    PopUpDialog::ShowDialog(m_parentWidget, tr("OOPS, SOMETHING WENT WRONG", "FL_CR_009_07_06"), message,
                            tr("OK", "FL_CR_009_07_08"), QString(), parentGone);
    // Nothing may follow: the editor may be gone by now.
}

void StoryExport::GiveBackImport()
{
    if (!m_importTaken)
        return;
    m_importTaken = false;
    emit ImportGivenBack();
}

} // namespace Varnesk
