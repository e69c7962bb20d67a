#pragma once

#include "MediaFile.h"

#include <QListView>

namespace Varnesk {

class MediaFilesModel;

// The strip of a photo series' photos, in the order given: one scrolling row or a wrapping
// grid. Single selection; the arrow keys move the selection and stop at both ends.
class PhotoClusterListView : public QListView
{
    Q_OBJECT
public:
    explicit PhotoClusterListView(QWidget* parent = nullptr);

    // Photos without a file on disk are left out.
    void SetData(const QList<MediaFile>& photos);
    bool RemoveItem(const MediaFile& photo);
    // Makes the row current (and selected); rows outside the strip are ignored.
    void SetSelected(int row);
    // The selected photo; an empty media when nothing is selected.
    MediaFile GetSelectedMediaFile() const;
    // True: a wrapping grid scrolling vertically; false: one row scrolling horizontally.
    void SetMulitiLine(bool multiLine);
    int Count() const;
    void MediaFileChanged(const MediaFile& media);

signals:
    void MediaFileSelected(const MediaFile& photo);

protected:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    MediaFilesModel* _model;
};

} // namespace Varnesk
