#include "HighlightExporter.h"

#include "Logger.h"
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

void HighlightExporter::ShareHighlights(QList<HlTranscodeAnalysisData>& items)
{
    LOG_TRACE(QString("HighlightExporter::ShareHighlights: %1 highlight(s) asked for; export is not available yet, "
                      "nothing is written")
                  .arg(items.size()));
    for (const HlTranscodeAnalysisData& item : items) {
        LOG_TRACE(QString("HighlightExporter::ShareHighlights: file: %1, start: %2, end: %3")
                      .arg(item.sourcePath)
                      .arg(item.start)
                      .arg(item.end));
    }
    m_shareRequests.append(items);
}

const QList<QList<HlTranscodeAnalysisData>>& HighlightExporter::GetShareRequests() const
{
    return m_shareRequests;
}

} // namespace Varnesk
