#include "HighlightViewGroupByDate.h"

#include "Logger.h"
#include "MediaFile.h"

#include <QCoreApplication>
#include <QStringList>

namespace Varnesk {

namespace {

constexpr int KDaysOfWeekdayGroups = 6;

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
    if (days <= 0) {
        // Local midnight of a day whose midnight a clock change skips is still a valid time.
        start = (days < 0 || !day.isValid() ? sReferentDate : day).startOfDay();
        end = QDateTime();
        type = GRT_Today;
    } else if (days <= KDaysOfWeekdayGroups) {
        start = day.startOfDay();
        end = day.addDays(1).startOfDay();
        type = GRT_WeekDay;
    } else {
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

QString HighlightViewGroupByDate::GetDayInWeekNameTr(int day)
{
    static const QStringList names = {
        QCoreApplication::translate("QApplication", "Monday", "95488f0c-7db4-4b37-9735-899ee281cfad"),
        QCoreApplication::translate("QApplication", "Tuesday", "04b9ff95-fb26-4d0d-8368-9e1f2977b134"),
        QCoreApplication::translate("QApplication", "Wednesday", "ef508f91-a8ab-4340-b996-7baddc7a5b8e"),
        QCoreApplication::translate("QApplication", "Thursday", "b2e6876c-6ce4-4ef1-80b0-cb727b8475b0"),
        QCoreApplication::translate("QApplication", "Friday", "c2c95856-8da1-40c3-9215-83586b972651"),
        QCoreApplication::translate("QApplication", "Saturday", "d987a738-ee3d-4bb2-a573-3480bc1cad1e"),
        QCoreApplication::translate("QApplication", "Sunday", "d4c5e3c0-5568-4d9c-93bf-a00f3ac18e66")};
    LOG_ASSERT((day >= 1) && (day <= 7));
    if (day < 1 || day > names.size())
        return QString();
    return names.at(day - 1);
}

QString HighlightViewGroupByDate::GetMonthNameTr(int month)
{
    static const QStringList names = {
        QCoreApplication::translate("QApplication", "January", "50710f6e-0f86-4a38-ac39-78baa4bcbd57"),
        QCoreApplication::translate("QApplication", "February", "5b3a10c4-2aa6-41be-a6ad-ccadcb6dc60f"),
        QCoreApplication::translate("QApplication", "March", "266b369b-fb09-41b0-84e6-d818154328af"),
        QCoreApplication::translate("QApplication", "April", "de53ede3-733b-4a5a-b474-3494df75adf4"),
        QCoreApplication::translate("QApplication", "May", "1a422d86-aeae-4607-a8aa-b5aed8dfd746"),
        QCoreApplication::translate("QApplication", "June", "0e545306-1b51-4314-a35c-84368377aac3"),
        QCoreApplication::translate("QApplication", "July", "c2072686-c3fe-4bfc-9ea5-997e855eb043"),
        QCoreApplication::translate("QApplication", "August", "c3d96ae4-f7aa-4600-abca-33e6d8a39133"),
        QCoreApplication::translate("QApplication", "September", "9acebbed-f854-4dad-8f4b-75cd3b6afd0f"),
        QCoreApplication::translate("QApplication", "October", "80633481-09ab-42d7-9c04-6a7ba1d7c319"),
        QCoreApplication::translate("QApplication", "November", "c949ae87-9548-4450-914f-8b67ab65c75c"),
        QCoreApplication::translate("QApplication", "December", "78729e32-c673-4c72-b64b-2dc0621e3519")};
    LOG_ASSERT((month >= 1) && (month <= 12));
    if (month < 1 || month > names.size())
        return QString();
    return names.at(month - 1);
}

bool HighlightViewGroupByDate::IsResetGroupsNeeded()
{
    return QDate::currentDate() != sReferentDate;
}

void HighlightViewGroupByDate::ResetState()
{
    sReferentDate = QDate();
}

bool CompareHighlightGroupsByDate(const HighlightViewGroup* a, const HighlightViewGroup* b)
{
    const auto* first = static_cast<const HighlightViewGroupByDate*>(a);
    const auto* second = static_cast<const HighlightViewGroupByDate*>(b);
    return second->GetStartInterval() < first->GetStartInterval();
}

} // namespace Varnesk
