#pragma once

#include "ContentView.h"

namespace Varnesk {

class LocalLibrary;
class MainWindow;

// The HIGHLIGHTS page. For now an empty page that keeps its add-to-story mode and can leave
// the page stack.
class HighlightsView : public ContentView
{
    Q_OBJECT
public:
    // Neither service is owned.
    HighlightsView(LocalLibrary* library, MainWindow* window);

    QString GetViewName() override;
    bool IsWorkInProgress() const override;

    // True switches the page into its add-to-story mode.
    void AddingHighlightsToStory(bool adding);
    bool IsAddingHighlightsToStory() const;

signals:
    // Asks the main window to take the page off the page stack.
    void PopContentView(ContentView* view);

private:
    LocalLibrary* m_library;
    MainWindow* m_window;
    bool m_addingToStory = false;
};

} // namespace Varnesk
