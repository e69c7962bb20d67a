#pragma once

#include "ContentView.h"

#include <QPointer>

class Ui_StoryView;

namespace Varnesk {

class EmptyStoryView;
class MainWindow;
class MyMovieView;

// The MY STORY page: the invitation to build a story (or the "Loading ..." row until the saved
// story is restored) while the story is empty, the story editor as soon as it has items. It
// switches only when UpdateStoryView runs. Main thread only.
class StoryView : public ContentView
{
    Q_OBJECT
public:
    // The window is not owned; the window's page stack adopts the page.
    explicit StoryView(MainWindow* window);
    ~StoryView() override;

    QString GetViewName() override;
    // An export runs, or the story holds at least one item.
    bool IsWorkInProgress() const override;
    void OnShowingContentView() override;
    void OnPopContentView() override;

    // Shows the editor when the story has items, else the empty-story page in its state.
    void UpdateStoryView();
    // The story editor; null once it is gone.
    MyMovieView* GetMyMovieView();

private:
    Ui_StoryView* ui;
    MainWindow* _mainWindow;
    QPointer<MyMovieView> _myMovieView;
    QPointer<EmptyStoryView> _emptyStoryView;
};

} // namespace Varnesk
