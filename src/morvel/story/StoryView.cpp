#include "StoryView.h"

namespace Varnesk {

StoryView::StoryView(MainWindow* window)
    : ContentView(true, nullptr)
    , m_window(window)
{
    setObjectName("StoryView");
}

QString StoryView::GetViewName()
{
    return "MyStory";
}

bool StoryView::IsWorkInProgress() const
{
    return false;
}

void StoryView::UpdateStoryView()
{
}

MyMovieView* StoryView::GetMyMovieView()
{
    return nullptr;
}

} // namespace Varnesk
