#pragma once

#include <QWidget>

namespace Varnesk {

// The MY STORY page's story editor. For now it holds no story: a reload only logs.
class MyMovieView : public QWidget
{
    Q_OBJECT
public:
    explicit MyMovieView(QWidget* parent = nullptr);

    // Rebuilds the story player from the story.
    void ReloadStory();
};

} // namespace Varnesk
