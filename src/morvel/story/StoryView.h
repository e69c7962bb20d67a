#pragma once

#include "ContentView.h"

namespace Varnesk {

class MainWindow;
class MyMovieView;

// The MY STORY page. For now an empty page: there is no story editor yet.
class StoryView : public ContentView
{
    Q_OBJECT
public:
    // The window is not owned.
    explicit StoryView(MainWindow* window);

    QString GetViewName() override;
    bool IsWorkInProgress() const override;

    void UpdateStoryView();
    // The story editor; null while there is none.
    MyMovieView* GetMyMovieView();

private:
    MainWindow* m_window;
};

} // namespace Varnesk
