#pragma once

#include "HighlightViewGroup.h"
#include "MediaFile.h"

namespace Varnesk {

// The section of one video, titled with its first file's base name in upper case and
// identified by that file's path.
class HighlightViewGroupByParent : public HighlightViewGroup
{
public:
    explicit HighlightViewGroupByParent(const MediaFile& video);

    QString GetId() const override;
    bool MightContainMovieHighlights(const MediaFile& video) const override;
    virtual QString GetGroupTitle() const;

    MediaFile GetParentMediaFile() const;

    static QString CreateGroupId(const MediaFile& video);
    static HighlightViewGroupByParent* CreateGroup(const MediaFile& video);
    static bool IsResetGroupsNeeded();

private:
    MediaFile _parentMovie;
};

// The order of video sections: the library's order of their videos.
bool CompareHighlightGroupsByParent(const HighlightViewGroup* a, const HighlightViewGroup* b);

} // namespace Varnesk
