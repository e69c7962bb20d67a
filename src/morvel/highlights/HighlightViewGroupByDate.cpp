/*
 * Sorts videos into a Today group, one group per weekday for the six days before, and one per
 * month for older ones, counted from a shared referent date. GetGroupTimeRange() makes that choice
 * for both CreateGroup() and CreateGroupId(), so a group and the identifier computed for its
 * videos agree while the referent date stays the same. That date is fixed on first use and kept
 * past midnight until ResetState() clears it.
 */
#include "HighlightViewGroupByDate.h"

#include "Logger.h"
#include "MediaFile.h"
#include "MorvelUtils.h"

#include <QCoreApplication>
#include <QStringList>

namespace Varnesk {

namespace {

// Six days back gives six different weekday names, none of them the referent day's own. A seventh
// would repeat it.
constexpr int KDaysOfWeekdayGroups = 6;

// A group title starts with a capital, also in languages that write day and month names in
// lower case.
QString AsTitle(QString name)
{
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name;
}

// The session-created date, else the footage date.
QDateTime VideoDate(const MediaFile& video)
{
    const QDateTime created = video.GetSessionCreatedDate();
    return created.isValid() ? created : video.GetFootageDateTime();
}

void MakeReferentDateValid()
{
    if (!HighlightViewGroupByDate::sReferentDate.isValid())
        HighlightViewGroupByDate::sReferentDate = QDate::currentDate();
}

} // namespace

QDate HighlightViewGroupByDate::sReferentDate;

// The start must be valid because both the identifier and the sort order come from it. An invalid
// end means the group has no upper limit.
HighlightViewGroupByDate::HighlightViewGroupByDate(const QString& title, const QDateTime& startInterval,
                                                   const QDateTime& endInterval)
    : HighlightViewGroup(CompareHighlightGroupsByDate)
    , _startInterval(startInterval)
    , _endInterval(endInterval)
{
    _title = title;
    LOG_ASSERT(startInterval.isValid());
}

QString HighlightViewGroupByDate::GetId() const
{
    return QString::number(_startInterval.toMSecsSinceEpoch());
}

// The start belongs to the range and the end does not, so midnight falls in one day only. A
// month's range can also cover days that have weekday groups, so true does not settle the group;
// CreateGroupId() does.
bool HighlightViewGroupByDate::MightContainMovieHighlights(const MediaFile& video) const
{
    const QDateTime date = VideoDate(video);
    if (date < _startInterval)
        return false;
    return !_endInterval.isValid() || date < _endInterval;
}

QDateTime HighlightViewGroupByDate::GetStartInterval() const
{
    return _startInterval;
}

QDateTime HighlightViewGroupByDate::GetEndInterval() const
{
    return _endInterval;
}

void HighlightViewGroupByDate::GetGroupTimeRange(const MediaFile& video, QDateTime& start, QDateTime& end,
                                                 GroupRangeType& type)
{
    MakeReferentDateValid();
    const QDate day = VideoDate(video).date();
    // A video without any valid date joins the referent day's Today group.
    const qint64 days = day.isValid() ? day.daysTo(sReferentDate) : 0;
    // Videos dated after the referent day also land here, and the open end keeps them within the
    // group's range.
    if (days <= 0) {
        // Local midnight of a day whose midnight a clock change skips is still a valid time.
        start = (days < 0 || !day.isValid() ? sReferentDate : day).startOfDay();
        end = QDateTime();
        type = GRT_Today;
    } else if (days <= KDaysOfWeekdayGroups) {
        start = day.startOfDay();
        // Steps by calendar day, not by 24 hours, since a day with a clock change is shorter or
        // longer.
        end = day.addDays(1).startOfDay();
        type = GRT_WeekDay;
    } else {
        // With referent day 15 May 2024, 9 May is 6 days back and gets a weekday group, while 8
        // May is 7 back and gets 1 May up to 1 June. For December, addMonths() moves on to January
        // of the next year.
        const QDate first(day.year(), day.month(), 1);
        start = first.startOfDay();
        end = first.addMonths(1).startOfDay();
        type = GRT_Month;
    }
}

HighlightViewGroupByDate* HighlightViewGroupByDate::CreateGroup(const MediaFile& video)
{
    MakeReferentDateValid();
    QDateTime start;
    QDateTime end;
    GroupRangeType type = GRT_Today;
    GetGroupTimeRange(video, start, end, type);
    // Taken from the range, not the video, whose own date may be invalid.
    const QDate day = start.date();
    QString title;
    switch (type) {
    case GRT_Today:
        title = QCoreApplication::translate("QApplication", "Today", "52e34bcb-04ff-48f0-a9da-d263ae3ab2eb");
        break;
    case GRT_WeekDay:
        title = GetDayInWeekNameTr(day.dayOfWeek());
        break;
    case GRT_Month:
        title = QString("%1 %2").arg(GetMonthNameTr(day.month())).arg(day.year());
        break;
    default:
        LOG_ASSERT(false);
        break;
    }
    return new HighlightViewGroupByDate(title, start, end);
}

QString HighlightViewGroupByDate::CreateGroupId(const MediaFile& video)
{
    QDateTime start;
    QDateTime end;
    GroupRangeType type = GRT_Today;
    GetGroupTimeRange(video, start, end, type);
    return QString::number(start.toMSecsSinceEpoch());
}

// Day 1 maps to 3 January 2000 and day 7 to 9 January, a Sunday. Other values give an empty name
// if the assert lets them pass.
QString HighlightViewGroupByDate::GetDayInWeekNameTr(int day)
{
    LOG_ASSERT((day >= 1) && (day <= 7));
    if (day < 1 || day > 7)
        return QString();
    // 3 January 2000 was a Monday.
    return AsTitle(MorvelUtils::ShownDateTime(QDateTime(QDate(2000, 1, 2 + day), QTime(12, 0)), "dddd"));
}

QString HighlightViewGroupByDate::GetMonthNameTr(int month)
{
    LOG_ASSERT((month >= 1) && (month <= 12));
    if (month < 1 || month > 12)
        return QString();
    // The 1st exists in every month, and noon stays clear of midnights that a clock change may
    // skip.
    return AsTitle(MorvelUtils::ShownDateTime(QDateTime(QDate(2000, month, 1), QTime(12, 0)), "MMMM"));
}

bool HighlightViewGroupByDate::IsResetGroupsNeeded()
{
    // Also true before any group was made and right after ResetState(), when the referent date is
    // invalid.
    return QDate::currentDate() != sReferentDate;
}

void HighlightViewGroupByDate::ResetState()
{
    // The next range computed takes the current date anew. Groups built earlier keep their old
    // ranges and titles.
    sReferentDate = QDate();
}

// Puts later starts first, so Today leads. Equal starts give false both ways, as sorting requires.
// The casts are unchecked: both arguments must be date groups.
bool CompareHighlightGroupsByDate(const HighlightViewGroup* a, const HighlightViewGroup* b)
{
    const auto* first = static_cast<const HighlightViewGroupByDate*>(a);
    const auto* second = static_cast<const HighlightViewGroupByDate*>(b);
    return second->GetStartInterval() < first->GetStartInterval();
}

} // namespace Varnesk
