#pragma once

#include "HlTranscodeAnalysisData.h"

#include <QList>
#include <QObject>

namespace Varnesk {

class MainWindow;

// Exports highlights as movie files. For now it cuts nothing: a request is logged and kept
// (for tests), no file or folder is made and no record is given an output path, so the
// exporter is never busy.
class HighlightExporter : public QObject
{
    Q_OBJECT
public:
    // The window is the exporter's parent.
    explicit HighlightExporter(MainWindow* window);

    bool IsWorkInProgress() const;

    void ShareHighlights(QList<HlTranscodeAnalysisData>& items);
    // Every list given to ShareHighlights, oldest first.
    const QList<QList<HlTranscodeAnalysisData>>& GetShareRequests() const;

private:
    QList<QList<HlTranscodeAnalysisData>> m_shareRequests;
};

} // namespace Varnesk
