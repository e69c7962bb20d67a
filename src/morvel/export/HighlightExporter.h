#pragma once

#include <QObject>

namespace Varnesk {

class MainWindow;

// Exports highlights as movie files. For now it never exports, so it is never busy.
class HighlightExporter : public QObject
{
    Q_OBJECT
public:
    // The window is the exporter's parent.
    explicit HighlightExporter(MainWindow* window);

    bool IsWorkInProgress() const;
};

} // namespace Varnesk
