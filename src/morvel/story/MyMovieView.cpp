#include "MyMovieView.h"

#include "Logger.h"
#include "private/StoryExport.h"

namespace Varnesk {

MyMovieView::MyMovieView(QWidget* parent, MainWindow* window, StoryManager* story)
    : QWidget(parent)
    , _storyExport(new StoryExport(window, story, this))
{
}

MyMovieView::~MyMovieView()
{
    // Every job of the export ends before the editor goes.
    delete _storyExport;
}

void MyMovieView::ReloadStory()
{
    LOG_TRACE("MyMovieView::ReloadStory: there is no story player yet.");
}

void MyMovieView::CreateStory()
{
    _storyExport->CreateStory();
}

bool MyMovieView::IsExportStoryInProgress() const
{
    return _storyExport->IsExportStoryInProgress();
}

void MyMovieView::SyncJoin()
{
    _storyExport->SyncJoin();
}

} // namespace Varnesk
