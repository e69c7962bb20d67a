#pragma once

#include <QWidget>

namespace Varnesk {

class MainWindow;
class StoryExport;
class StoryManager;

// The MY STORY page's story editor. For now it holds no story: a reload only logs.
class MyMovieView : public QWidget
{
    Q_OBJECT
public:
    // The window and the story are not owned; either may be null (no export then).
    explicit MyMovieView(QWidget* parent = nullptr, MainWindow* window = nullptr, StoryManager* story = nullptr);
    ~MyMovieView() override;

    // Rebuilds the story player from the story.
    void ReloadStory();

    // "Create": renders the story into one movie the user chooses.
    void CreateStory();
    bool IsExportStoryInProgress() const;
    void SyncJoin();
    StoryExport* GetStoryExport() const { return _storyExport; }

private:
    StoryExport* _storyExport = nullptr;
};

} // namespace Varnesk
