#pragma once

#include "ContentView.h"

class QLabel;
class QToolButton;

namespace Varnesk {

class LocalLibrary;
class MainWindow;

// The page of one video. For now it shows the video's preview picture and file name and a
// back button; it plays nothing yet. A newly attached card never replaces it.
class VideoView : public ContentView
{
    Q_OBJECT
public:
    // Neither service is owned.
    VideoView(const LocalLibrary* library, MainWindow* window);

    QString GetViewName() override;
    bool IsWorkInProgress() const override;

    // Marks the file in use and shows its preview picture and name.
    void LoadAndPlayMovie(QString path, bool showHighlights);

public slots:
    void GoBack() override;

signals:
    // Asks the main window to take the page off the page stack.
    void PopContentView(ContentView* view);

private:
    const LocalLibrary* m_library;
    MainWindow* m_window;
    QToolButton* m_backButton;
    QLabel* m_preview;
    QLabel* m_name;
};

} // namespace Varnesk
