#pragma once

#include "GridLookAhead.h"
#include "MediaFile.h"
#include "MediaFileModelItem.h"
#include "MediaFilesModel.h"
#include "OstrelMorvelListView.h"

#include <QList>
#include <QPersistentModelIndex>

class QAction;

namespace Varnesk {

class MainWindow;
class MediaThumbnailDelegate;
class OstrelMorvelContextMenu;
class ScrubReader;

// The thumbnail grid of the card and library pages: a media files model painted by the
// thumbnail delegate, a preview that scrubs through a video as the mouse moves across its
// thumbnail (the previews read on a card-read thread, the last one shown until the next
// arrives), a right-click menu (Delete, Show in the file manager, Export GPS Data) and the
// opening of a media on double click. Subclasses fix the row order. After each paint the
// thumbnails and overlays of the visible rows not yet prepared, of the rows two screens
// below and of one above are prepared on threads of the view's own (GridLookAhead). A paint
// never decodes: a thumbnail not decoded yet is painted as a grey placeholder, and its cell
// is repainted when the decode lands. The hover never reads a file on the window's thread:
// whether the media under the pointer is still there, and which members of a series went,
// come from the same reader as the previews.
// Main thread only.
class MediaListView : public OstrelMorvelListView
{
    Q_OBJECT
    Q_PROPERTY(bool EnablePreview READ getEnablePreview WRITE setEnablePreview)
public:
    // The window is not owned; showHighlights is handed to the video page with every video.
    MediaListView(MainWindow* window, MediaFilesModel::Comparator comparator, bool showHighlights,
                  QWidget* parent = nullptr);
    ~MediaListView() override;

    // Clears the selection and replaces every row; media without files on disk are left out.
    void Init(const QList<MediaFile>& media);
    // The same for media whose files were found already (on a card-read thread): nothing of
    // them is looked at again.
    void InitFound(const QList<MediaFile>& media);
    void Add(const MediaFile& media);
    bool Remove(const MediaFile& media);
    bool Contains(const MediaFile& media) const;
    int ItemCount() const;
    // The media of the selected rows, in the selection model's order.
    QList<MediaFile> GetSelected() const;
    // The selected physical files: a photo series counts each of its photos.
    int GetSelectedPhysicalFileCount() const;

    // Scrubbing follows the mouse without a pressed button only while this is true.
    bool getEnablePreview() const;
    void setEnablePreview(bool enable);

    MediaFilesModel* GetModel() const { return _model; }

public slots:
    void reset() override;
    void Update(MediaFile media);
    void OnDeleteRequested();
    void OnShowInFileSystemRequested();
    void OnExportSensorData();

signals:
    void SelectionChanged();
    void DataChanged();
    void DeleteRequested();
    void ExportSensorDataRequested();
    void MediaFileDisappeared(MediaFile media);

protected slots:
    void OnDoubleClicked(const QModelIndex& index) override;
    virtual void OnMediaFileDisappeared(const MediaFile& media);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Puts the media's own thumbnail back on the scrubbed row and lets its video file go.
    void RestoreScrubItem();
    // What the reader saw of a media's files: a media gone is reported, a series loses its
    // members gone, and a preview of the video still scrubbed is shown.
    void OnLooked(const MediaFile& media, bool exists, const QList<MediaFile>& missing, const QImage& preview);
    MediaFileModelItem ItemAt(const QModelIndex& index) const;
    // Starts decoding the thumbnails near the visible rows that are not decoded yet, unless
    // a decoding is still under way.
    void PrepareNearbyThumbnails();
    // Thumbnails decoded ahead have landed: their placeholder cells are repainted.
    void OnThumbnailsLanded();
    // Rows change: the next request asks for the overlays of all rows near the visible ones.
    void ForgetPreparedOverlays();

    MediaThumbnailDelegate* _delegate;
    MediaFilesModel* _model;
    bool _showHighlights;
    MediaFileModelItem _scrubItem;
    ScrubReader* _scrubReader; // child
    OstrelMorvelContextMenu* _contextMenu;
    // Persistent: the menu does not block, and rows may come and go while it is open.
    QPersistentModelIndex _contextIndex;
    MainWindow* _window;
    QAction* _deleteAction;
    QAction* _exportAction;
    GridLookAhead _lookAhead;
    // The rows whose overlays the last request covered; none when first > last.
    int _overlaysFirst = -1;
    int _overlaysLast = -1;
};

} // namespace Varnesk
