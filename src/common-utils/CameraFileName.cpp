/*
 * Recognises camera file names and takes counters, sessions and series ids out of them, working on
 * the text without asking the disk. The name tests and SplitSessionName match anchored,
 * case-sensitive patterns, each compiled once on first use. Counter, SeriesSession and SeriesId
 * cut at fixed positions without checking the form, so they also return something for names the
 * tests would refuse.
 */
#include "CameraFileName.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace Varnesk {

namespace {

// ASCII digits only (\d takes any script's digits), and a dot before the suffix.
const char* const KVideoNamePattern = "^MOV_[0-9]{4}\\.MP4\\z|^M[0-9]{7}\\.MP4\\z";
// \z rather than $, which would also accept a newline after the suffix.
const char* const KPhotoNamePattern = "^IMG_[0-9]{4}\\.JPG\\z";
// %1: the series' letter.
const char* const KSeriesNamePattern = "^%1[0-9]{7}\\.JPG\\z";
const char* const KSessionNamePattern = "^M([0-9]{3})([0-9]{4})\\z";
const char* const KSingleVideoPrefix = "MOV_";
const int KSessionPosition = 1;
const int KSessionLength = 3;

} // namespace

const QChar CameraFileName::KBurstSeriesLetter('I');
const QChar CameraFileName::KContinuousSeriesLetter('C');

bool CameraFileName::IsVideoName(const QString& fileName)
{
    static const QRegularExpression pattern(KVideoNamePattern);
    return pattern.match(fileName).hasMatch();
}

bool CameraFileName::IsPhotoName(const QString& fileName)
{
    static const QRegularExpression pattern(KPhotoNamePattern);
    return pattern.match(fileName).hasMatch();
}

bool CameraFileName::IsSeriesName(const QString& fileName, QChar letter)
{
    static const QRegularExpression burst(QString(KSeriesNamePattern).arg(KBurstSeriesLetter));
    static const QRegularExpression continuous(QString(KSeriesNamePattern).arg(KContinuousSeriesLetter));
    if (letter == KBurstSeriesLetter)
        return burst.match(fileName).hasMatch();
    if (letter == KContinuousSeriesLetter)
        return continuous.match(fileName).hasMatch();
    // Any other letter names no series, even if the file name starts with it.
    return false;
}

int CameraFileName::Counter(const QString& path)
{
    // The base name (up to the first dot of the file name) from the text alone: sorting a
    // card's media asks for counters in every comparison.
    const int start = path.lastIndexOf(QLatin1Char('/')) + 1;
    // Cutting at the dot keeps the suffix out of a short counter: "MOV_1.MP4" gives 1, where
    // "1.MP" would not read as a number.
    int end = path.indexOf(QLatin1Char('.'), start);
    if (end < 0)
        end = path.size();
    bool ok = false;
    const int counter = path.midRef(start, end - start).mid(KCounterPosition, KCounterLength).toInt(&ok);
    return ok ? counter : 0;
}

int CameraFileName::SeriesSession(const QString& fileName)
{
    // Base 10 despite leading zeros: "I0120034.JPG" gives 12.
    return fileName.mid(KSessionPosition, KSessionLength).toInt();
}

bool CameraFileName::SplitSessionName(const QString& path, QString& session, QString& counter)
{
    session.clear();
    counter.clear();
    static const QRegularExpression pattern(KSessionNamePattern);
    const QRegularExpressionMatch match = pattern.match(QFileInfo(path).baseName());
    if (!match.hasMatch() || match.lastCapturedIndex() != 2)
        return false;
    // Kept as text with its zeros: "M0120034.MP4" gives "012" and "0034".
    session = match.captured(1);
    counter = match.captured(2);
    return true;
}

bool CameraFileName::IsSingleVideoName(const QString& baseName)
{
    return baseName.startsWith(QLatin1String(KSingleVideoPrefix));
}

QString CameraFileName::SeriesId(const QString& firstPath)
{
    const int dotPosition = firstPath.lastIndexOf(QLatin1Char('.'));
    // "/a/I0120034.JPG" has its dot at 11 and gives "/a/I012", the same for every counter of that
    // session. Without a dot the position is -1 and the path stays whole.
    return dotPosition > KCounterLength ? firstPath.left(dotPosition - KCounterLength) : firstPath;
}

} // namespace Varnesk
