#pragma once

#include "HighlightViewGroup.h"

#include <QDate>
#include <QDateTime>

namespace Varnesk {

// A section of highlights by the date of their videos: Today (with everything dated later),
// one section for each of the six days before it named by its weekday, and one per calendar
// month for anything older. Today is the referent day, fixed by the first computation after
// a reset, so that titles stay relative to the day the sections were built.
class HighlightViewGroupByDate : public HighlightViewGroup
{
public:
    enum GroupRangeType { GRT_Today = 0, GRT_WeekDay = 1, GRT_Month = 2 };

    // An invalid end leaves the interval open (the Today group).
    HighlightViewGroupByDate(const QString& title, const QDateTime& startInterval, const QDateTime& endInterval);

    // The interval start in milliseconds since the epoch.
    QString GetId() const override;
    bool MightContainMovieHighlights(const MediaFile& video) const override;
    QDateTime GetStartInterval() const;
    QDateTime GetEndInterval() const;

    static HighlightViewGroupByDate* CreateGroup(const MediaFile& video);
    static QString CreateGroupId(const MediaFile& video);
    static void GetGroupTimeRange(const MediaFile& video, QDateTime& start, QDateTime& end, GroupRangeType& type);
    // 1 = Monday ... 7 = Sunday.
    static QString GetDayInWeekNameTr(int day);
    // 1 = January ... 12 = December.
    static QString GetMonthNameTr(int month);
    static bool IsResetGroupsNeeded();
    static void ResetState();

    // The day that counts as today; invalid until the first computation after a reset.
    static QDate sReferentDate;

private:
    QDateTime _startInterval;
    QDateTime _endInterval;
};

// The order of date sections: the newest interval first.
bool CompareHighlightGroupsByDate(const HighlightViewGroup* a, const HighlightViewGroup* b);

} // namespace Varnesk
