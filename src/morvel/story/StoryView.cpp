/*
 * Switches the MY STORY page between two views that share one stacked widget: the invitation for
 * an empty story and the editor. Both are built once and kept, so a switch changes just the
 * current widget. The choice is made afresh from the story's highlight count when the page is
 * shown or when a caller runs UpdateStoryView.
 */
#include "StoryView.h"

#include "EmptyStoryView.h"
#include "MyMovieView.h"
#include "StoryManager.h"
#include "WindowServices.h"
#include "ui_StoryView.h"

namespace Varnesk {

StoryView::StoryView(MainWindow* window)
    : ContentView(true, nullptr)
    , ui(new Ui_StoryView)
    , _mainWindow(window)
{
    ui->setupUi(this);
    _emptyStoryView = new EmptyStoryView(window, this);
    _myMovieView = new MyMovieView(window, this);
    ui->storyViewsStack->addWidget(_emptyStoryView);
    ui->storyViewsStack->addWidget(_myMovieView);
    ui->storyViewsStack->setCurrentWidget(_emptyStoryView);
}

StoryView::~StoryView()
{
    delete ui;
}

QString StoryView::GetViewName()
{
    return "MyStory";
}

bool StoryView::IsWorkInProgress() const
{
    // A story with items is no work: the close saves it.
    return _myMovieView && _myMovieView->IsExportStoryInProgress();
}

void StoryView::OnShowingContentView()
{
    UpdateStoryView();
    ContentView::OnShowingContentView();
}

void StoryView::OnPopContentView()
{
}

void StoryView::UpdateStoryView()
{
    StoryManager* story = _mainWindow ? WindowServices::Of(_mainWindow)->GetStoryManager() : nullptr;
    // A highlight count of 0, or a missing window or story manager, falls through to the empty
    // page.
    if (story && story->GetHighlightCount() > 0 && _myMovieView) {
        ui->storyViewsStack->setCurrentWidget(_myMovieView);
        return;
    }
    if (!_emptyStoryView)
        return;
    _emptyStoryView->UpdateView();
    ui->storyViewsStack->setCurrentWidget(_emptyStoryView);
}

MyMovieView* StoryView::GetMyMovieView()
{
    return _myMovieView;
}

} // namespace Varnesk
