// The story editor's part in the story export: it owns the export, lends it the window's
// import switch and pauses the player before "Create" asks for the destination.

#include "MyMovieView.h"

#include "Logger.h"
#include "VideoSurface.h"
#include "WindowServices.h"
#include "private/StoryExport.h"
#include "ui_MyMovieView.h"

namespace Varnesk {

void MyMovieView::SetupExport()
{
    _storyExport = new StoryExport(WindowServices::WidgetOf(mainWindow), Story(), this);
    if (WindowServices* window = WindowServices::Of(mainWindow)) {
        QWidget* receiver = WindowServices::WidgetOf(mainWindow);
        connect(_storyExport, &StoryExport::ImportTaken, receiver, [window]() { window->EnableImport(false); });
        connect(_storyExport, &StoryExport::ImportGivenBack, receiver, [window]() { window->EnableImport(true); });
    }
}

bool MyMovieView::IsExportStoryInProgress() const
{
    return _storyExport->IsExportStoryInProgress();
}

void MyMovieView::CancelStoryExport()
{
    _storyExport->CancelExport();
}

void MyMovieView::SyncJoin()
{
    _storyExport->SyncJoin();
}

void MyMovieView::CreateStory()
{
    ui->videoWidget->PauseMovie();
    _storyExport->CreateStory();
}

void MyMovieView::on_buttonShareStory_clicked()
{
    LOG_ACTION("MyMovieView: Create button clicked");
    CreateStory();
}

} // namespace Varnesk
