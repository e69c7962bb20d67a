#include "HighlightExporter.h"

#include "MainWindow.h"

namespace Varnesk {

HighlightExporter::HighlightExporter(MainWindow* window)
    : QObject(window)
{
}

bool HighlightExporter::IsWorkInProgress() const
{
    return false;
}

} // namespace Varnesk
