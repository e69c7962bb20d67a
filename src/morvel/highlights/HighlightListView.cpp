/*
 * Draws highlights as a list of thumbnails, with scrubbing under the mouse, a context menu and a
 * double-click signal. A mouse move over a cell requests a video frame under a ticket; the frame
 * returns by signal and stands in for the cell's thumbnail until the mouse moves to another cell
 * or to empty space. Painting drives thumbnail loading: a paint asks the page for nearby pictures,
 * or the list's own look-ahead when there is no page, and pictures that land lead to repaints. The
 * context menu appears only after CreateContextMenu has been called.
 */
#include "HighlightListView.h"

#include "CardImageReader.h"
#include "HighlightLoader.h"
#include "HighlightThumbnailDelegate.h"
#include "HighlightsView.h"
#include "LibraryVideoAccess.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "OstrelMorvelContextMenu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMouseEvent>

namespace Varnesk {

namespace {

// Thumbnails a list of its own decodes at most per request.
constexpr int KMaxPreparedPerRequest = 120;

} // namespace

HighlightListView::HighlightListView(QWidget* parent)
    : OstrelMorvelListView(parent)
    , _delegate(new HighlightThumbnailDelegate(this))
    , _page(qobject_cast<HighlightsView*>(parent))
    , _contextMenu(nullptr)
    , _scrubReader(new CardImageReader(this))
    , _addAction(nullptr)
    , _shareAction(nullptr)
    , _deleteAction(nullptr)
{
    // Without tracking, Qt sends move events only while a button is held, and scrubbing works by
    // hovering.
    setAttribute(Qt::WA_MouseTracking);
    // setItemDelegate does not delete the delegate it replaces. The old one is deleted here only
    // if this view is its parent, as another owner may still use it.
    QAbstractItemDelegate* previous = itemDelegate();
    setItemDelegate(_delegate);
    if (previous && previous != _delegate && previous->parent() == this)
        delete previous;
    // Mouse events of a scroll area arrive at its viewport, so the filter goes there and not on
    // the list itself.
    viewport()->installEventFilter(this);
    connect(_scrubReader, &CardImageReader::ImageRead, this, &HighlightListView::OnScrubFrameRead);
    // The parent decides who loads thumbnails: inside a HighlightsView the page does, and
    // _lookAhead stays null.
    if (!_page) {
        _lookAhead = std::make_unique<GridLookAhead>();
        _lookAhead->SetLanded(this, [this]() { OnOwnThumbnailsLanded(); });
    }
}

HighlightListView::~HighlightListView()
{
    // The work holds copies of its highlights only; it ends with the list.
    if (_lookAhead)
        _lookAhead->Stop();
}

void HighlightListView::CreateContextMenu()
{
    // A second call keeps the existing menu, so the actions are not connected twice.
    if (_contextMenu)
        return;
    _contextMenu = new OstrelMorvelContextMenu(this);
    _addAction = _contextMenu->addAction(ContextMenuIcon::KAddToStory, tr("Add to Story", "STR_FL_CR_005_01_01"));
    _shareAction = _contextMenu->addAction(ContextMenuIcon::KShare, tr("Share", "STR_FL_CR_005_01_06"));
    _deleteAction = _contextMenu->addAction(ContextMenuIcon::KDelete, tr("Delete", "STR_FL_CR_005_01_02"));
    connect(_addAction, &QAction::triggered, this, &HighlightListView::AddHighlightsToMyStory);
    connect(_shareAction, &QAction::triggered, this, &HighlightListView::ShareHighlights);
    connect(_deleteAction, &QAction::triggered, this, &HighlightListView::DeleteHighlights);
}

void HighlightListView::setModel(QAbstractItemModel* newModel)
{
    // This has to run before the base call, while the scrubbed item still belongs to the model
    // being shown. Setting the same model again leaves the scrub alone.
    if (newModel != model() && _scrubItem.IsValid()) {
        // The row keeps the thumbnail it had before the scrub, without a decode or a repaint.
        if (!_scrubOriginalThumbnail.isNull())
            _scrubItem.SetThumbnail(_scrubOriginalThumbnail);
        DropScrub();
    }
    OstrelMorvelListView::setModel(newModel);
}

void HighlightListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    OstrelMorvelListView::rowsInserted(parent, start, end);
    // The layout asks for the size hint again, now that there are more rows.
    updateGeometry();
}

void HighlightListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    OstrelMorvelListView::selectionChanged(selected, deselected);
    LOG_MESSAGE(QString("HighlightListView::selectionChanged(), selected count: %1, deselected count: %2")
                .arg(selected.count())
                .arg(deselected.count()));
    emit SelectionChanged(!selected.isEmpty());
}

void HighlightListView::OnDoubleClicked(const QModelIndex& index)
{
    LOG_ACTION("HighlightListView::OnDoubleClicked");
    if (!model())
        return;
    const HighlightsModelItem item = model()->data(index, Qt::DisplayRole).value<HighlightsModelItem>();
    emit DoubleClicked(item.GetVideoPath(), item.GetTag());
}

void HighlightListView::StartScrub(const HighlightsModelItem& item, const QModelIndex& index)
{
    _scrubItem = item;
    _scrubIndex = index;
    // Kept so that the end of the scrub needs no decode; a null picture is not put back.
    _scrubOriginalThumbnail = item.GetThumbnail();
    // Ticket 0 stands for none: no frame is accepted until the first request of this scrub has its
    // ticket.
    _scrubFirstTicket = 0;
    _scrubShownTicket = 0;
}

// Only forgets the scrub. Callers put the original thumbnail back first, as the item and the
// picture are gone afterwards.
void HighlightListView::DropScrub()
{
    _scrubItem = HighlightsModelItem();
    _scrubIndex = QPersistentModelIndex();
    _scrubOriginalThumbnail = QImage();
    _scrubFirstTicket = 0;
    _scrubShownTicket = 0;
}

void HighlightListView::mouseMoveEvent(QMouseEvent* event)
{
    OstrelMorvelListView::mouseMoveEvent(event);

    const QPoint position = event->localPos().toPoint();
    const QModelIndex index = indexAt(position);
    // Stays invalid over empty space or without a model, so the one test below ends the scrub in
    // both cases.
    HighlightsModelItem item;
    if (model() && index.isValid())
        item = model()->data(index, Qt::DisplayRole).value<HighlightsModelItem>();

    if (!item.IsValid()) {
        if (_scrubItem.IsValid())
            RestoreDefaultScrubThumbail();
        return;
    }
    if (QModelIndex(_scrubIndex) != index) {
        if (_scrubItem.IsValid())
            RestoreDefaultScrubThumbail();
        StartScrub(item, index);
    }
    const QRect rect = visualRect(index);
    if (!rect.contains(position) || rect.width() <= 0)
        return;
    // The position across the cell, from 0 to just under 1, as the check above keeps x inside. In
    // a cell with left edge 200 and width 160, x = 240 gives 40 / 160 = 0.25.
    const double fraction = double(position.x() - rect.left()) / double(rect.width());
    const MediaFile video = item.GetMediaFile();
    const double start = item.GetStartTime();
    const double end = item.GetEndTime();
    // The read captures plain values, so it needs neither this view nor the item, which may have
    // changed by the time it runs.
    const quint64 ticket = _scrubReader->Request(
        [video, start, end, fraction]() { return HighlightLoader::GetHighlightThumbnail(video, start, end, fraction); });
    if (_scrubFirstTicket == 0)
        _scrubFirstTicket = ticket;
}

// With first ticket 7 and ticket 9 on show, frame 5 belongs to an earlier scrub and 8 is outdated,
// so both are dropped; 10 is shown.
void HighlightListView::OnScrubFrameRead(quint64 ticket, const QImage& frame)
{
    // Frames of an earlier scrub, and those older than the one shown, are not shown.
    if (!_scrubItem.IsValid() || _scrubFirstTicket == 0 || ticket < _scrubFirstTicket ||
        ticket <= _scrubShownTicket || frame.isNull())
        return;
    _scrubShownTicket = ticket;
    _scrubItem.SetThumbnail(frame);
    if (_scrubIndex.isValid())
        update(_scrubIndex);
}

void HighlightListView::RestoreDefaultScrubThumbail()
{
    // The scrub has moved on: hand the video back, or a large library would use up the
    // process's files; beside the window, as the reads, after the one under way.
    const QString path = _scrubItem.GetMediaFile().GetFiles().value(0);
    _scrubReader->Run([path]() { LibraryVideoAccess::Release(path); });
    // The row gets back what it showed before the scrub, which needs no read.
    const QImage picture = _scrubOriginalThumbnail;
    if (!picture.isNull()) {
        _scrubItem.SetThumbnail(picture);
        // A row removed meanwhile leaves an invalid index: nothing to repaint.
        if (_scrubIndex.isValid())
            update(_scrubIndex);
    }
    // Comes last, since the steps above still read the item, its index and the original thumbnail.
    DropScrub();
}

void HighlightListView::contextMenuEvent(QContextMenuEvent* event)
{
    LOG_ACTION("HighlightListView: context menu event");
    if (!_contextMenu)
        return;
    if (!indexAt(event->pos()).isValid())
        return;
    // The HIGHLIGHTS page will count its selection over all its groups; until it can, each
    // list counts its own.
    const int count = SelectedCount();
    // Built from the plain text at each opening, so counts do not pile up on the label.
    _addAction->setText(MorvelUtils::AppendCount(tr("Add to Story", "STR_FL_CR_005_01_01"), count));
    _shareAction->setText(MorvelUtils::AppendCount(tr("Share", "STR_FL_CR_005_01_06"), count));
    _deleteAction->setText(MorvelUtils::AppendCount(tr("Delete", "STR_FL_CR_005_01_02"), count));
    _contextMenu->exec(event->globalPos());
}

void HighlightListView::paintEvent(QPaintEvent* event)
{
    OstrelMorvelListView::paintEvent(event);
    if (_page)
        _page->PrepareNearbyThumbnails();
    else
        PrepareOwnThumbnails();
}

void HighlightListView::PrepareOwnThumbnails()
{
    // One request at a time: paints that come while it runs add nothing.
    if (!_lookAhead || _lookAhead->IsBusy() || !model())
        return;
    const QRect shown = viewport()->rect();
    LibraryHighlight::List onScreen;
    LibraryHighlight::List offScreen;
    // The limit covers both lists together, in row order. If rows 100 to 139 are visible and
    // nothing is decoded, rows 0 to 119 are taken, and 100 to 119 go first.
    for (int row = 0; row < model()->rowCount() && onScreen.size() + offScreen.size() < KMaxPreparedPerRequest;
         ++row) {
        const QModelIndex index = model()->index(row, 0);
        const LibraryHighlight highlight =
            model()->data(index, Qt::DisplayRole).value<HighlightsModelItem>().GetLibraryHighlight();
        if (!highlight.IsValid() || highlight.IsThumbnailDecoded())
            continue;
        (visualRect(index).intersects(shown) ? onScreen : offScreen).append(highlight);
    }
    const LibraryHighlight::List highlights = onScreen + offScreen;
    if (highlights.isEmpty())
        return;
    const GridLookAhead::Notifier landed = _lookAhead->LandedNotifier();
    _lookAhead->Start([highlights, landed](int share, const GridLookAhead::StopFlag& stop) {
        return std::function<void()>([highlights, share, stop, landed]() {
            GridLookAhead::DecodeThumbnails(highlights, share, stop, landed);
        });
    });
}

// Reached only through the callback set in the constructor along with _lookAhead, hence no null
// check here.
void HighlightListView::OnOwnThumbnailsLanded()
{
    RepaintLandedPlaceholders([](const QModelIndex& index) {
        QImage thumbnail;
        return index.data(Qt::DisplayRole).value<HighlightsModelItem>().TryGetThumbnail(&thumbnail);
    });
    // Cells still waiting, and the last request done: the next one takes them.
    if (HasPlaceholders() && !_lookAhead->IsBusy())
        PrepareOwnThumbnails();
}

bool HighlightListView::eventFilter(QObject* watched, QEvent* event)
{
    // Swallows double clicks of the other buttons before the view can treat them as opening a
    // highlight; left ones pass through.
    if (watched == viewport() && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
        return true;
    }
    return OstrelMorvelListView::eventFilter(watched, event);
}

} // namespace Varnesk
