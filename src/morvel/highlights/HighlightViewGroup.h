#pragma once

#include <QString>

namespace Varnesk {

class Accordion;
class HighlightListView;
class LibraryHighlight;
class MediaFile;

// One section of the HIGHLIGHTS page: which highlights belong to it (its identifier), its
// title, its place among the other sections of its kind and the section's widgets, which
// the page owns. The static functions dispatch on the page's grouping. GUI thread only.
class HighlightViewGroup
{
public:
    enum GroupBy { GB_Parent = 0, GB_Date = 1 };

    // True when the first group goes before the second; both of one kind.
    typedef bool (*GroupsCompareFunction)(const HighlightViewGroup*, const HighlightViewGroup*);

    virtual ~HighlightViewGroup();
    virtual QString GetId() const = 0;
    // True when the video's highlights may sit in this group.
    virtual bool MightContainMovieHighlights(const MediaFile& video) const = 0;

    QString GetGroupTitle() const;
    GroupsCompareFunction GetGroupsCompareFunction() const;
    HighlightListView* GetHighlightListView() const;
    void SetHighlightListView(HighlightListView* view);
    Accordion* GetAccordion() const;
    void SetAccordion(Accordion* accordion);

    // A new group, owned by the caller, for the highlight's video; null for an unknown
    // grouping.
    static HighlightViewGroup* CreateGroup(GroupBy groupBy, const LibraryHighlight& highlight);
    // The identifier of the group the highlight belongs to; empty for an unknown grouping.
    static QString GetGroupIdentifier(GroupBy groupBy, const LibraryHighlight& highlight);
    // True when the groups must be built again (a new day for date groups).
    static bool IsResetGroupsNeeded(GroupBy groupBy);
    static void ResetState(GroupBy groupBy);

protected:
    explicit HighlightViewGroup(GroupsCompareFunction compare);

    QString _title;

private:
    GroupsCompareFunction _compare;
    HighlightListView* _listView;
    Accordion* _accordion;
};

} // namespace Varnesk
