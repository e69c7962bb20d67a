#pragma once

#include "HighlightsModelItem.h"
#include "KVTag.h"
#include "GridLookAhead.h"
#include "OstrelMorvelListView.h"

#include <QImage>
#include <QPersistentModelIndex>

#include <memory>

class QAction;

namespace Varnesk {

class CardImageReader;
class HighlightThumbnailDelegate;
class HighlightsView;
class OstrelMorvelContextMenu;

// The thumbnail grid of highlights. Moving the mouse across a thumbnail scrubs through its
// highlight (the frame at the mouse's fraction of the thumbnail's width, read and decoded on a
// card-read thread; the row shows its last picture until it comes, and a newer frame asked
// for replaces one still waiting); moving on to another thumbnail or to empty space puts back
// the picture the row had before.
// Selection changes, double clicks and the optional context menu's commands leave as
// signals for the page that owns the list; on the HIGHLIGHTS page each paint asks the page to
// prepare the rows near the screen, elsewhere (the video page's row) the list decodes its
// thumbnails on threads of its own after each paint. A paint never decodes. GUI thread only.
class HighlightListView : public OstrelMorvelListView
{
    Q_OBJECT
public:
    explicit HighlightListView(QWidget* parent = nullptr);
    ~HighlightListView() override;

    // Gives the list its right-click menu (Add to Story, Share, Delete); lists without one
    // show no menu.
    void CreateContextMenu();
    // Puts the middle frame back on the row being scrubbed and ends the scrub.
    void RestoreDefaultScrubThumbail();

    // Drops the scrub of the old model's row: the old model may be deleted right after.
    void setModel(QAbstractItemModel* model) override;

signals:
    // After every selection change: true when the change selected something.
    void SelectionChanged(bool selected);
    // A row was opened: the video's first file path and the highlight's record.
    void DoubleClicked(QString videoPath, KVTag tag);
    void AddHighlightsToMyStory();
    void ShareHighlights();
    void DeleteHighlights();

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

protected:
    void OnDoubleClicked(const QModelIndex& index) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void StartScrub(const HighlightsModelItem& item, const QModelIndex& index);
    void DropScrub();
    void OnScrubFrameRead(quint64 ticket, const QImage& frame);
    // Without a page: decodes the thumbnails of the rows not decoded yet, those on screen first.
    void PrepareOwnThumbnails();
    void OnOwnThumbnailsLanded();

    HighlightThumbnailDelegate* _delegate;
    // The HIGHLIGHTS page when it is the parent; null on the video page.
    HighlightsView* _page;
    // The list's own decoding threads when no page prepares its rows; null on the HIGHLIGHTS page.
    std::unique_ptr<GridLookAhead> _lookAhead;
    OstrelMorvelContextMenu* _contextMenu;
    // The row being scrubbed (sharing the row's record), its index and the thumbnail it had
    // when the scrub began; empty, invalid and null while nothing is scrubbed. Persistent:
    // rows may come and go under the mouse.
    HighlightsModelItem _scrubItem;
    QPersistentModelIndex _scrubIndex;
    QImage _scrubOriginalThumbnail;
    // Reads the scrubbed frames; the first ticket of the scrub under way (0 before its first
    // read: answers of earlier scrubs are dropped) and that of the frame shown.
    CardImageReader* _scrubReader;
    quint64 _scrubFirstTicket = 0;
    quint64 _scrubShownTicket = 0;
    QAction* _addAction;
    QAction* _shareAction;
    QAction* _deleteAction;
};

} // namespace Varnesk
