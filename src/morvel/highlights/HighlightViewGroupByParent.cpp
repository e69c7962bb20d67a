/*
 * Builds the highlight section of one video from a copy of it, taking the title from its first
 * file. CreateGroupId gives the same string for a video as GetId does for the section made from
 * it, so a section can be looked up before one is created.
 */
#include "HighlightViewGroupByParent.h"

#include "Logger.h"
#include "LibraryMediaListView.h"

#include <QFileInfo>

namespace Varnesk {

HighlightViewGroupByParent::HighlightViewGroupByParent(const MediaFile& video)
    : HighlightViewGroup(CompareHighlightGroupsByParent)
    , _parentMovie(video)
{
    LOG_ASSERT(_parentMovie.GetFileCount() > 0);
    // A video without a file keeps an empty title.
    if (_parentMovie.GetFileCount() > 0)
        _title = QFileInfo(_parentMovie.GetFiles().first()).baseName().toUpper();
}

QString HighlightViewGroupByParent::GetId() const
{
    return CreateGroupId(_parentMovie);
}

bool HighlightViewGroupByParent::MightContainMovieHighlights(const MediaFile& video) const
{
    return video == _parentMovie;
}

QString HighlightViewGroupByParent::GetGroupTitle() const
{
    return HighlightViewGroup::GetGroupTitle();
}

MediaFile HighlightViewGroupByParent::GetParentMediaFile() const
{
    return _parentMovie;
}

QString HighlightViewGroupByParent::CreateGroupId(const MediaFile& video)
{
    const QStringList files = video.GetFiles();
    return files.isEmpty() ? QString() : files.first();
}

HighlightViewGroupByParent* HighlightViewGroupByParent::CreateGroup(const MediaFile& video)
{
    return new HighlightViewGroupByParent(video);
}

// The section depends on its video alone and not on the current day, so it does not go stale.
bool HighlightViewGroupByParent::IsResetGroupsNeeded()
{
    return false;
}

// Both groups must be HighlightViewGroupByParent objects, since the casts are unchecked.
bool CompareHighlightGroupsByParent(const HighlightViewGroup* a, const HighlightViewGroup* b)
{
    const auto* first = static_cast<const HighlightViewGroupByParent*>(a);
    const auto* second = static_cast<const HighlightViewGroupByParent*>(b);
    return LibraryMediaListView::GreaterThanByFootageDate(first->GetParentMediaFile(), second->GetParentMediaFile());
}

} // namespace Varnesk
