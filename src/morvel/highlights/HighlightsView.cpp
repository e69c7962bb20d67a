#include "HighlightsView.h"

#include "Logger.h"

namespace Varnesk {

HighlightsView::HighlightsView(LocalLibrary* library, MainWindow* window)
    : ContentView(true, nullptr)
    , m_library(library)
    , m_window(window)
{
    setObjectName("HighlightsView");
}

QString HighlightsView::GetViewName()
{
    return "Highlights";
}

bool HighlightsView::IsWorkInProgress() const
{
    return false;
}

void HighlightsView::AddingHighlightsToStory(bool adding)
{
    LOG_TRACE(QString("HighlightsView: adding highlights to story: %1").arg(adding ? "true" : "false"));
    m_addingToStory = adding;
}

bool HighlightsView::IsAddingHighlightsToStory() const
{
    return m_addingToStory;
}

} // namespace Varnesk
