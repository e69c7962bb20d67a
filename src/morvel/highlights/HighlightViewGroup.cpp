/*
 * Keeps what sections of both kinds share and forwards the page's grouping to the class that
 * implements it. CreateGroup() and GetGroupIdentifier() hand the same media file to the same class
 * for a given grouping. The list view and accordion are plain pointers, null until their setters
 * are called.
 */
#include "HighlightViewGroup.h"

#include "HighlightViewGroupByDate.h"
#include "HighlightViewGroupByParent.h"
#include "LibraryHighlight.h"
#include "Logger.h"

namespace Varnesk {

HighlightViewGroup::HighlightViewGroup(GroupsCompareFunction compare)
    : _compare(compare)
    , _listView(nullptr)
    , _accordion(nullptr)
{
}

// Deletes neither the list view nor the accordion; it only drops their addresses.
HighlightViewGroup::~HighlightViewGroup() = default;

QString HighlightViewGroup::GetGroupTitle() const
{
    return _title;
}

HighlightViewGroup::GroupsCompareFunction HighlightViewGroup::GetGroupsCompareFunction() const
{
    return _compare;
}

HighlightListView* HighlightViewGroup::GetHighlightListView() const
{
    return _listView;
}

void HighlightViewGroup::SetHighlightListView(HighlightListView* view)
{
    _listView = view;
}

Accordion* HighlightViewGroup::GetAccordion() const
{
    return _accordion;
}

void HighlightViewGroup::SetAccordion(Accordion* accordion)
{
    _accordion = accordion;
}

HighlightViewGroup* HighlightViewGroup::CreateGroup(GroupBy groupBy, const LibraryHighlight& highlight)
{
    // There is no default label, so a compiler can warn when a new GroupBy value lacks a case.
    // Only a value outside the enum reaches the assert.
    switch (groupBy) {
    case GB_Parent:
        return HighlightViewGroupByParent::CreateGroup(highlight.GetMediaFile());
    case GB_Date:
        return HighlightViewGroupByDate::CreateGroup(highlight.GetMediaFile());
    }
    LOG_ASSERT(false);
    return nullptr;
}

QString HighlightViewGroup::GetGroupIdentifier(GroupBy groupBy, const LibraryHighlight& highlight)
{
    switch (groupBy) {
    case GB_Parent:
        return HighlightViewGroupByParent::CreateGroupId(highlight.GetMediaFile());
    case GB_Date:
        return HighlightViewGroupByDate::CreateGroupId(highlight.GetMediaFile());
    }
    LOG_ASSERT(false);
    return QString();
}

// Only asks; the state behind the answer is cleared by ResetState().
bool HighlightViewGroup::IsResetGroupsNeeded(GroupBy groupBy)
{
    switch (groupBy) {
    case GB_Parent:
        return HighlightViewGroupByParent::IsResetGroupsNeeded();
    case GB_Date:
        return HighlightViewGroupByDate::IsResetGroupsNeeded();
    }
    LOG_ASSERT(false);
    return false;
}

void HighlightViewGroup::ResetState(GroupBy groupBy)
{
    switch (groupBy) {
    case GB_Parent:
        // Parent groups have nothing to reset here; returning keeps them off the assert below.
        return;
    case GB_Date:
        HighlightViewGroupByDate::ResetState();
        return;
    }
    LOG_ASSERT(false);
}

} // namespace Varnesk
