#pragma once

#include "LibraryMedia.h"
#include "MediaListView.h"

namespace Varnesk {

// The library order: true when a's media stands before b's (LibraryMediaListView::GreaterThanByFootageDate).
bool SortLibraryByFootageDateDesc(const MediaFileModelItem& a, const MediaFileModelItem& b);

// The thumbnail grid of a library page: newest import session first. Keeps the library
// entry behind every row. Videos open on the video page with their highlights.
class LibraryMediaListView : public MediaListView
{
    Q_OBJECT
public:
    explicit LibraryMediaListView(MainWindow* window, QWidget* parent = nullptr);
    ~LibraryMediaListView() override;

    void Init(const QList<LibraryMedia>& media);
    void Add(const LibraryMedia& media);
    void Remove(const QList<LibraryMedia>& media);
    // The entries of the selected rows, in selection order; an invalid entry for a row
    // whose media has none.
    QList<LibraryMedia> GetSelected() const;
    // The first entry whose media equals the given one; invalid when there is none.
    LibraryMedia FindLibraryMedia(const MediaFile& media) const;

    // Chapters of one recording session in recording order; otherwise the newer session
    // (its created date, else the footage date) first. Media without any valid date stand
    // after the dated ones.
    static bool GreaterThanByFootageDate(const MediaFile& a, const MediaFile& b);

signals:
    void LibraryMediaDisappeared(LibraryMedia media);

protected slots:
    void OnMediaFileDisappeared(const MediaFile& media) override;

private:
    // In the order given and added, not in row order.
    QList<LibraryMedia> _libraryMedia;
};

} // namespace Varnesk
