#pragma once

#include "KVTag.h"
#include "LibraryHighlight.h"

#include <QList>
#include <QWidget>

namespace Varnesk {

class HighlightListView;
class MainWindow;

// The row of highlight thumbnails under the video on the video page. It turns selection
// changes into lists of highlight records, passes double clicks on, and adds the selected
// highlights to the story, deletes them from their camera files or exports them. The model
// is its only store of highlights; every fill replaces it. GUI thread only.
class HighlightsList : public QWidget
{
    Q_OBJECT
public:
    explicit HighlightsList(QWidget* parent = nullptr);

    // Shows the highlights (none for a null list) in a fresh model; a null window keeps the
    // one given before. Emits nothing.
    void InitControl(MainWindow* window, const QList<LibraryHighlight>* highlights);
    // The library reloaded the video's highlights: refills the row and reports an empty
    // selection.
    void HighlightsLoadedToLibrary(const QList<LibraryHighlight>& highlights);
    void OnAddHighlightsToMyStory();
    void OnDeleteHighlights();
    void OnShareHighlights();

    // The thumbnail row; null before the first InitControl.
    HighlightListView* GetListView() const;

signals:
    // The records of the selected highlights and whether the page should seek to them.
    void SelectionChanged(const QList<KVTag>& tags, bool seek);
    void DoubleClicked(QString videoPath, KVTag tag);

public slots:
    void ListSelectionChanged(bool seek);

private:
    HighlightListView* listView;
    MainWindow* mainWindow;
};

} // namespace Varnesk
