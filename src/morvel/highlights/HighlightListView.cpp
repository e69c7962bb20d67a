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
    , m_delegate(new HighlightThumbnailDelegate(this))
    , m_page(qobject_cast<HighlightsView*>(parent))
    , m_contextMenu(nullptr)
    , m_scrubReader(new CardImageReader(this))
    , m_addAction(nullptr)
    , m_shareAction(nullptr)
    , m_deleteAction(nullptr)
{
    setAttribute(Qt::WA_MouseTracking);
    QAbstractItemDelegate* previous = itemDelegate();
    setItemDelegate(m_delegate);
    if (previous && previous != m_delegate && previous->parent() == this)
        delete previous;
    viewport()->installEventFilter(this);
    connect(m_scrubReader, &CardImageReader::ImageRead, this, &HighlightListView::OnScrubFrameRead);
    if (!m_page) {
        m_lookAhead = std::make_unique<GridLookAhead>();
        m_lookAhead->SetLanded(this, [this]() { OnOwnThumbnailsLanded(); });
    }
}

HighlightListView::~HighlightListView()
{
    // The work holds copies of its highlights only; it ends with the list.
    if (m_lookAhead)
        m_lookAhead->Stop();
}

void HighlightListView::CreateContextMenu()
{
    if (m_contextMenu)
        return;
    m_contextMenu = new OstrelMorvelContextMenu(this);
    m_addAction = m_contextMenu->addAction(ContextMenuIcon::kAddToStory, tr("Add to Story", "STR_FL_CR_005_01_01"));
    m_shareAction = m_contextMenu->addAction(ContextMenuIcon::kShare, tr("Share", "STR_FL_CR_005_01_06"));
    m_deleteAction = m_contextMenu->addAction(ContextMenuIcon::kDelete, tr("Delete", "STR_FL_CR_005_01_02"));
    connect(m_addAction, &QAction::triggered, this, &HighlightListView::AddHighlightsToMyStory);
    connect(m_shareAction, &QAction::triggered, this, &HighlightListView::ShareHighlights);
    connect(m_deleteAction, &QAction::triggered, this, &HighlightListView::DeleteHighlights);
}

void HighlightListView::setModel(QAbstractItemModel* newModel)
{
    if (newModel != model() && m_scrubItem.IsValid()) {
        // The row keeps the thumbnail it had before the scrub, without a decode or a repaint.
        if (!m_scrubOriginalThumbnail.isNull())
            m_scrubItem.SetThumbnail(m_scrubOriginalThumbnail);
        DropScrub();
    }
    OstrelMorvelListView::setModel(newModel);
}

void HighlightListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    OstrelMorvelListView::rowsInserted(parent, start, end);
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
    m_scrubItem = item;
    m_scrubIndex = index;
    m_scrubOriginalThumbnail = item.GetThumbnail();
    m_scrubFirstTicket = 0;
    m_scrubShownTicket = 0;
}

void HighlightListView::DropScrub()
{
    m_scrubItem = HighlightsModelItem();
    m_scrubIndex = QPersistentModelIndex();
    m_scrubOriginalThumbnail = QImage();
    m_scrubFirstTicket = 0;
    m_scrubShownTicket = 0;
}

void HighlightListView::mouseMoveEvent(QMouseEvent* event)
{
    OstrelMorvelListView::mouseMoveEvent(event);

    const QPoint position = event->localPos().toPoint();
    const QModelIndex index = indexAt(position);
    HighlightsModelItem item;
    if (model() && index.isValid())
        item = model()->data(index, Qt::DisplayRole).value<HighlightsModelItem>();

    if (!item.IsValid()) {
        if (m_scrubItem.IsValid())
            RestoreDefaultScrubThumbail();
        return;
    }
    if (QModelIndex(m_scrubIndex) != index) {
        if (m_scrubItem.IsValid())
            RestoreDefaultScrubThumbail();
        StartScrub(item, index);
    }
    const QRect rect = visualRect(index);
    if (!rect.contains(position) || rect.width() <= 0)
        return;
    const double fraction = double(position.x() - rect.left()) / double(rect.width());
    const MediaFile video = item.GetMediaFile();
    const double start = item.GetStartTime();
    const double end = item.GetEndTime();
    const quint64 ticket = m_scrubReader->Request(
        [video, start, end, fraction]() { return HighlightLoader::GetHighlightThumbnail(video, start, end, fraction); });
    if (m_scrubFirstTicket == 0)
        m_scrubFirstTicket = ticket;
}

void HighlightListView::OnScrubFrameRead(quint64 ticket, const QImage& frame)
{
    // Frames of an earlier scrub, and those older than the one shown, are not shown.
    if (!m_scrubItem.IsValid() || m_scrubFirstTicket == 0 || ticket < m_scrubFirstTicket ||
        ticket <= m_scrubShownTicket || frame.isNull())
        return;
    m_scrubShownTicket = ticket;
    m_scrubItem.SetThumbnail(frame);
    if (m_scrubIndex.isValid())
        update(m_scrubIndex);
}

void HighlightListView::RestoreDefaultScrubThumbail()
{
    // The scrub has moved on: hand the video back, or a large library would use up the
    // process's files; beside the window, as the reads, after the one under way.
    const QString path = m_scrubItem.GetMediaFile().GetFiles().value(0);
    m_scrubReader->Run([path]() { LibraryVideoAccess::Release(path); });
    // The row gets back what it showed before the scrub, which needs no read.
    const QImage picture = m_scrubOriginalThumbnail;
    if (!picture.isNull()) {
        m_scrubItem.SetThumbnail(picture);
        // A row removed meanwhile leaves an invalid index: nothing to repaint.
        if (m_scrubIndex.isValid())
            update(m_scrubIndex);
    }
    DropScrub();
}

void HighlightListView::contextMenuEvent(QContextMenuEvent* event)
{
    LOG_ACTION("HighlightListView: context menu event");
    if (!m_contextMenu)
        return;
    if (!indexAt(event->pos()).isValid())
        return;
    // The HIGHLIGHTS page will count its selection over all its groups; until it can, each
    // list counts its own.
    const int count = SelectedCount();
    m_addAction->setText(MorvelUtils::AppendCount(tr("Add to Story", "STR_FL_CR_005_01_01"), count));
    m_shareAction->setText(MorvelUtils::AppendCount(tr("Share", "STR_FL_CR_005_01_06"), count));
    m_deleteAction->setText(MorvelUtils::AppendCount(tr("Delete", "STR_FL_CR_005_01_02"), count));
    m_contextMenu->exec(event->globalPos());
}

void HighlightListView::paintEvent(QPaintEvent* event)
{
    OstrelMorvelListView::paintEvent(event);
    if (m_page)
        m_page->PrepareNearbyThumbnails();
    else
        PrepareOwnThumbnails();
}

void HighlightListView::PrepareOwnThumbnails()
{
    if (!m_lookAhead || m_lookAhead->IsBusy() || !model())
        return;
    const QRect shown = viewport()->rect();
    LibraryHighlight::List onScreen;
    LibraryHighlight::List offScreen;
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
    const GridLookAhead::Notifier landed = m_lookAhead->LandedNotifier();
    m_lookAhead->Start([highlights, landed](int share, const GridLookAhead::StopFlag& stop) {
        return std::function<void()>([highlights, share, stop, landed]() {
            GridLookAhead::DecodeThumbnails(highlights, share, stop, landed);
        });
    });
}

void HighlightListView::OnOwnThumbnailsLanded()
{
    RepaintLandedPlaceholders([](const QModelIndex& index) {
        QImage thumbnail;
        return index.data(Qt::DisplayRole).value<HighlightsModelItem>().TryGetThumbnail(&thumbnail);
    });
    // Cells still waiting, and the last request done: the next one takes them.
    if (HasPlaceholders() && !m_lookAhead->IsBusy())
        PrepareOwnThumbnails();
}

bool HighlightListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
        return true;
    }
    return OstrelMorvelListView::eventFilter(watched, event);
}

} // namespace Varnesk
