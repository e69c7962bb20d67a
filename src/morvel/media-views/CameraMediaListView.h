#pragma once

#include "MediaListView.h"

namespace Varnesk {

// The card order: true when a's media stands before b's. Chapters of one recording session
// in recording order, then the newer footage first, then the higher camera folder and the
// higher file counter first.
bool SortByFootageDateDesc(const MediaFileModelItem& a, const MediaFileModelItem& b);
// True when a's camera folder number (the first three characters of the name of the folder
// of its first file, 0 when not a number) is higher, or equal with a higher file counter.
bool GreaterThanByCameraPath(const MediaFile& a, const MediaFile& b);

// The thumbnail grid of a camera card: newest recordings first; the card's import shows its
// progress on the rows. Videos open on the video page without highlights.
class CameraMediaListView : public MediaListView
{
    Q_OBJECT
public:
    explicit CameraMediaListView(MainWindow* window, QWidget* parent = nullptr);

    void UpdateImportState(const MediaFile& media, ImportState state, int percent);
};

} // namespace Varnesk
