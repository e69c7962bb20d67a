#include "MediaListView.h"

#include "ContentView.h"
#include "LibraryVideoAccess.h"
#include "Logger.h"
#include "MediaThumbnailDelegate.h"
#include "MorvelUtils.h"
#include "OstrelMorvelContextMenu.h"
#include "WindowServices.h"
#include "private/ScrubReader.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPaintEvent>

#include <cmath>

namespace Varnesk {

namespace {

// Thumbnails decoded ahead at most per request: a few screens of the grid.
constexpr int KMaxPreparedPerRequest = 120;

} // namespace

MediaListView::MediaListView(MainWindow* window, MediaFilesModel::Comparator comparator, bool showHighlights,
                             QWidget* parent)
    : OstrelMorvelListView(parent)
    , _delegate(new MediaThumbnailDelegate(this))
    , _model(new MediaFilesModel(comparator, this))
    , _showHighlights(showHighlights)
    , _scrubReader(new ScrubReader(
          [this](const ScrubReader::Look& look) { OnLooked(look.media, look.exists, look.missing, look.preview); },
          this))
    , _contextMenu(nullptr)
    , _window(window)
    , _deleteAction(nullptr)
    , _exportAction(nullptr)
{
    QItemSelectionModel* oldSelection = selectionModel();
    QAbstractItemModel* oldModel = model();
    setModel(_model);
    if (oldModel != _model)
        delete oldModel;
    delete oldSelection;
    QAbstractItemDelegate* oldDelegate = itemDelegate();
    setItemDelegate(_delegate);
    if (oldDelegate != _delegate)
        delete oldDelegate;

    _contextMenu = new OstrelMorvelContextMenu(this);
    _deleteAction = _contextMenu->addAction(ContextMenuIcon::KDelete, tr("Delete", "STR_FL_CR_005_01_02"));
    connect(_deleteAction, &QAction::triggered, this, &MediaListView::OnDeleteRequested);
    QAction* showAction =
        _contextMenu->addAction(ContextMenuIcon::KShowInFolder, MorvelUtils::GetShowFileInGraphicalShellString());
    connect(showAction, &QAction::triggered, this, &MediaListView::OnShowInFileSystemRequested);
    _exportAction = _contextMenu->addAction(ContextMenuIcon::KExportGps, tr("Export GPS Data", "STR_FL_CR_005_01_03b"));
    connect(_exportAction, &QAction::triggered, this, &MediaListView::OnExportSensorData);

    viewport()->installEventFilter(this);
    _lookAhead.SetLanded(this, [this]() { OnThumbnailsLanded(); });
}

MediaListView::~MediaListView()
{
    // The work ahead holds copies of its media only; it is stopped to end with the view.
    _lookAhead.Stop();
    // The view lets go of both before they are deleted. Its owner may be half destroyed by
    // now: the selection it drops is told to nobody.
    blockSignals(true);
    setModel(nullptr);
    delete _model;
    _model = nullptr;
    setItemDelegate(nullptr);
    delete _delegate;
    _delegate = nullptr;
}

void MediaListView::Init(const QList<MediaFile>& media)
{
    clearSelection();
    _scrubItem = MediaFileModelItem();
    _model->SetViewData(media);
}

void MediaListView::InitFound(const QList<MediaFile>& media)
{
    clearSelection();
    _scrubItem = MediaFileModelItem();
    QList<MediaFileModelItem> items;
    items.reserve(media.size());
    for (const MediaFile& file : media)
        items.append(MediaFileModelItem(file));
    _model->SetViewData(items);
}

void MediaListView::Add(const MediaFile& media)
{
    _model->AppendItem(MediaFileModelItem(media));
}

bool MediaListView::Remove(const MediaFile& media)
{
    return _model->RemoveItem(media);
}

bool MediaListView::Contains(const MediaFile& media) const
{
    return _model->ContainsItem(media);
}

int MediaListView::ItemCount() const
{
    return _model->rowCount();
}

QList<MediaFile> MediaListView::GetSelected() const
{
    QList<MediaFile> selected;
    if (!selectionModel())
        return selected;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        const QVariant value = _model->data(index, Qt::DisplayRole);
        if (value.isNull()) {
            LOG_WARNING("Model data from selected indexes is null.");
            continue;
        }
        if (!value.isValid()) {
            LOG_WARNING("Model data from selected indexes is not valid.");
            continue;
        }
        if (!value.canConvert<MediaFileModelItem>()) {
            LOG_WARNING("Model data from selected indexes cannot be converted to MediaFileModelItem.");
            continue;
        }
        const MediaFileModelItem item = value.value<MediaFileModelItem>();
        if (!item.IsValid()) {
            LOG_WARNING("Media file model item (from selected indexes) is not valid.");
            continue;
        }
        const MediaFile media = item.GetMediaFile();
        if (!media.IsValid()) {
            LOG_WARNING("Media file (from model item, from selected indexes) is not valid.");
            continue;
        }
        selected.append(media);
    }
    return selected;
}

int MediaListView::GetSelectedPhysicalFileCount() const
{
    int count = 0;
    for (const MediaFile& media : GetSelected())
        count += media.GetFileCount();
    return count;
}

bool MediaListView::getEnablePreview() const
{
    return hasMouseTracking();
}

void MediaListView::setEnablePreview(bool enable)
{
    setMouseTracking(enable);
}

void MediaListView::Update(MediaFile media)
{
    _model->MediaFileChanged(media);
}

void MediaListView::OnDeleteRequested()
{
    LOG_ACTION("On delete requested.");
    emit DeleteRequested();
}

void MediaListView::OnShowInFileSystemRequested()
{
    LOG_ACTION("Show in file system requested");
    const MediaFileModelItem item = ItemAt(_contextIndex);
    if (!_contextIndex.isValid() || !item.IsValid()) {
        LOG_ERROR("Show in file system requested with invalid item index. ");
        return;
    }
    item.GetMediaFile().ShowInFolder();
}

void MediaListView::OnExportSensorData()
{
    LOG_ACTION("Export sensor data requested.");
    emit ExportSensorDataRequested();
}

void MediaListView::OnMediaFileDisappeared(const MediaFile& media)
{
    emit MediaFileDisappeared(media);
}

MediaFileModelItem MediaListView::ItemAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != _model)
        return MediaFileModelItem();
    return _model->data(index, Qt::DisplayRole).value<MediaFileModelItem>();
}

void MediaListView::OnDoubleClicked(const QModelIndex& index)
{
    LOG_ACTION("MediaListView::OnDoubleClicked");
    const MediaFileModelItem item = ItemAt(index);
    if (!item.IsValid())
        return;
    MediaFile media = item.GetMediaFile();
    if (media.IsCorrupt()) {
        LOG_ERROR("MediaListView::OnDoubleClicked: cannot play corrupt video file: " + media.ToString());
        return;
    }
    const QStringList files = media.GetFiles();
    const QString path = files.isEmpty() ? QString() : files.first();
    LOG_ACTION(QString("List file double clicked, path: %1").arg(path));

    const MediaFileType type = media.GetType();
    switch (type) {
    case MFTVideo:
    case MFTSlowMotion:
    case MFTTimeLapse:
    case MFTTimeCinema:
    case MFTNightLapse:
    case MFTPhoto:
        // The window knows its pages: the video page plays a video, a photo gets a page.
        if (_window)
            WindowServices::Of(_window)->OpenMediaPage(media, _showHighlights);
        return;
    case MFTPhotoBurst:
    case MFTPhotoContinuous: {
        ContentView* page = _window ? WindowServices::Of(_window)->OpenMediaPage(media, _showHighlights) : nullptr;
        // The series page reports the photos deleted from the series: the row follows.
        if (page)
            connect(page, &ContentView::PhotoClusterMediaChanged, _model, &MediaFilesModel::MediaFileChanged);
        return;
    }
    default:
        LOG_ERROR(QString("Unsupported media type: %1").arg(int(type)));
        return;
    }
}

bool MediaListView::event(QEvent* e)
{
    if (e->type() == QEvent::Resize)
        updateGeometry();
    return OstrelMorvelListView::event(e);
}

bool MediaListView::eventFilter(QObject* watched, QEvent* e)
{
    // Only a left double click opens a media.
    if (watched == viewport() && e->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
        return true;
    return OstrelMorvelListView::eventFilter(watched, e);
}

void MediaListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    OstrelMorvelListView::selectionChanged(selected, deselected);
    emit SelectionChanged();
}

void MediaListView::ForgetPreparedOverlays()
{
    _overlaysFirst = -1;
    _overlaysLast = -1;
}

void MediaListView::reset()
{
    ForgetPreparedOverlays();
    OstrelMorvelListView::reset();
}

void MediaListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    ForgetPreparedOverlays();
    OstrelMorvelListView::rowsAboutToBeRemoved(parent, start, end);
}

void MediaListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles)
{
    ForgetPreparedOverlays();
    OstrelMorvelListView::dataChanged(topLeft, bottomRight, roles);
    updateGeometry();
    emit DataChanged();
}

void MediaListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    ForgetPreparedOverlays();
    OstrelMorvelListView::rowsInserted(parent, start, end);
    updateGeometry();
}

void MediaListView::mouseMoveEvent(QMouseEvent* e)
{
    OstrelMorvelListView::mouseMoveEvent(e);
    const QModelIndex index = indexAt(e->pos());
    if (index.isValid()) {
        MediaFileModelItem item = ItemAt(index);
        const MediaFile media = item.GetMediaFile();
        if (!item.IsValid())
            return;
        // Photos, series and loop recordings leave a scrubbed video as it is; their files are
        // looked at all the same.
        if (!media.IsVideo()) {
            _scrubReader->Request(media, -1.0);
            return;
        }
        if (item != _scrubItem) {
            if (_scrubItem.IsValid())
                RestoreScrubItem();
            _scrubItem = item;
        }
        const QRect rect = visualRect(index);
        if (rect.contains(e->pos())) {
            const int x = int(std::lround(e->localPos().x()));
            const double fraction = double(x - rect.left()) / double(rect.right() - rect.left() + 1);
            // A preview not kept is read, and the row shows the last one until it arrives.
            QImage preview;
            const bool kept = _scrubReader->FindPreview(media, fraction, &preview);
            if (kept) {
                item.SetThumbnail(preview);
                update(index);
            }
            _scrubReader->Request(media, kept ? -1.0 : fraction);
            return;
        }
    }
    if (_scrubItem.IsValid())
        RestoreScrubItem();
}

void MediaListView::OnLooked(const MediaFile& media, bool exists, const QList<MediaFile>& missing,
                             const QImage& preview)
{
    if (!_model->ContainsItem(media))
        return;
    if (!exists) {
        OnMediaFileDisappeared(media);
        return;
    }
    if (!missing.isEmpty()) {
        MediaFile series = media;
        for (const MediaFile& member : missing)
            series.RemoveSubMediaFile(member);
        _model->MediaContentsChanged(series);
    }
    // The pointer may have left the video meanwhile: its own thumbnail stays then.
    if (!preview.isNull() && _scrubItem.IsValid() && _scrubItem.GetMediaFile() == media) {
        _scrubItem.SetThumbnail(preview);
        update(_model->GetModelIndexForItem(media));
    }
}

void MediaListView::RestoreScrubItem()
{
    MediaFileModelItem item = _scrubItem;
    _scrubItem = MediaFileModelItem();
    const MediaFile media = item.GetMediaFile();
    // Back to the media's own thumbnail, which the delegate takes from the media. A media whose
    // files went away meanwhile keeps its row: whether it has left the library is for the page
    // to decide when the reader finds it gone (its disk may only be away).
    item.SetThumbnail(QImage());
    if (_model->ContainsItem(media))
        update(_model->GetModelIndexForItem(media));
    // Scrubbing opened the video through the file manager, which keeps it open until it is
    // released; a grid of thousands of videos would use up the process's files. Let go on the
    // reader's thread, after its reads of the file.
    const QStringList files = media.GetFiles();
    if (!files.isEmpty())
        _scrubReader->Release(files.first());
}

void MediaListView::contextMenuEvent(QContextMenuEvent* e)
{
    LOG_ACTION("Context menu event");
    _contextIndex = indexAt(e->pos());
    if (!_contextIndex.isValid())
        return;
    const int count = GetSelectedPhysicalFileCount();
    _deleteAction->setText(MorvelUtils::AppendCount(tr("Delete", "STR_FL_CR_005_01_02"), count));
    _exportAction->setText(MorvelUtils::AppendCount(tr("Export GPS Data", "STR_FL_CR_005_01_03b"), count));
    // Not a nested event loop: the grid may be deleted with its page while the menu is open.
    _contextMenu->popup(e->globalPos());
}

void MediaListView::paintEvent(QPaintEvent* event)
{
    OstrelMorvelListView::paintEvent(event);
    PrepareNearbyThumbnails();
}

void MediaListView::OnThumbnailsLanded()
{
    RepaintLandedPlaceholders([this](const QModelIndex& index) {
        const MediaFileModelItem item = ItemAt(index);
        if (item.GetMediaFile().IsPhotoCluster())
            return MediaThumbnailDelegate::TryGetClusterTiles(item.GetClusterTiles());
        QImage thumbnail;
        return item.GetMediaFile().TryGetThumbnail(&thumbnail);
    });
    // Cells still waiting, and the last request done: the next one takes them first.
    if (HasPlaceholders() && !_lookAhead.IsBusy())
        PrepareNearbyThumbnails();
}

void MediaListView::PrepareNearbyThumbnails()
{
    if (_lookAhead.IsBusy() || _model->rowCount() == 0)
        return;
    // The view may lie in a scroll area of its own page: what of it is on screen.
    const QRect visible = viewport()->visibleRegion().boundingRect();
    if (visible.isEmpty())
        return;
    const NearRows near = RowsNear(visible, 2 * visible.height(), visible.height());

    // The visible rows first (their cells wait with placeholders), then below (the usual
    // direction of a scroll), then above: the thumbnails to decode, and the media whose cells
    // draw the delegate's overlays.
    // The overlays of the rows the last request covered are drawn or kept already: only the
    // rows a scroll has brought near since are asked for.
    QList<MediaFile> media;
    QList<MediaFile> tiles; // of series whose picture is not made yet
    QList<MediaFile> overlaid;
    int firstCollected = _model->rowCount();
    int lastCollected = -1;
    for (const QVector<int>* rows : {&near.shown, &near.below, &near.above}) {
        for (int row : *rows) {
            if (media.size() + overlaid.size() >= 2 * KMaxPreparedPerRequest)
                break;
            const MediaFileModelItem item = ItemAt(_model->index(row, 0));
            const MediaFile file = item.GetMediaFile();
            if (!file.IsPhotoCluster() && !file.IsCorrupt() && !file.IsThumbnailDecoded())
                media << file;
            if (file.IsPhotoCluster() && !file.IsCorrupt() && item.GetItemThumbnail().isNull()) {
                for (const MediaFile& tile : item.GetClusterTiles()) {
                    if (!MediaThumbnailDelegate::TryGetClusterTiles({tile}))
                        tiles << tile;
                }
            }
            const bool covered = row >= _overlaysFirst && row <= _overlaysLast;
            if (!covered && item.GetItemThumbnail().isNull() && item.GetThumbOverlay().isNull())
                overlaid << file;
            firstCollected = std::min(firstCollected, row);
            lastCollected = std::max(lastCollected, row);
        }
    }
    const QVector<MediaThumbnailDelegate::OverlayContent> overlays = _delegate->OverlaysToDrawAhead(overlaid);
    if (lastCollected >= firstCollected) {
        _overlaysFirst = firstCollected;
        _overlaysLast = lastCollected;
    }
    if (media.isEmpty() && tiles.isEmpty() && overlays.isEmpty())
        return;
    // Each thread decodes its share of the thumbnails and of the series' tiles (read from
    // their photos first), then draws its share of the overlays.
    const GridLookAhead::Notifier landed = _lookAhead.LandedNotifier();
    _lookAhead.Start([this, media, tiles, overlays, landed](int share, const GridLookAhead::StopFlag& stop) {
        const std::function<void()> drawOverlays =
            _delegate->DrawingAhead(overlays, share, GridLookAhead::KThreads, stop);
        return std::function<void()>([media, tiles, share, stop, drawOverlays, landed]() {
            GridLookAhead::DecodeThumbnails(media, share, stop, landed);
            for (int i = share; i < tiles.size() && !stop->load(); i += GridLookAhead::KThreads) {
                MediaThumbnailDelegate::LoadClusterTiles({tiles.at(i)});
                landed();
            }
            drawOverlays();
        });
    });
}

} // namespace Varnesk
