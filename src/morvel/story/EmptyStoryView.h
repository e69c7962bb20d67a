#pragma once

#include <QWidget>

class Ui_EmptyStoryView;

namespace Varnesk {

class MainWindow;
class StoryView;

// The MY STORY page while the story is empty: a picture with the invitation and its two ways
// to begin (adding highlights by hand or an automatic selection), or a turning "Loading ..."
// row until the saved story has been restored. Main thread only.
class EmptyStoryView : public QWidget
{
    Q_OBJECT
public:
    // A child of the story page; neither pointer is owned.
    EmptyStoryView(MainWindow* window, StoryView* storyView);
    ~EmptyStoryView() override;

    // The invitation once the saved story is restored, the loading row before.
    void UpdateView();

private slots:
    void on_buttonAddHighlights_clicked();
    void on_buttonIFeelLucky_clicked();

private:
    Ui_EmptyStoryView* ui;
    MainWindow* _mainWindow;
    StoryView* _storyView;
};

} // namespace Varnesk
