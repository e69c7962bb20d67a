/*
 * Orders the media of a camera card and passes import progress on to the grid's model. The base
 * view hands SortByFootageDateDesc to that model, which sorts and searches its rows with it.
 * Session order decides first, then footage date, then the camera path, each consulted only when
 * the one before it ties.
 */
#include "CameraMediaListView.h"

namespace Varnesk {

namespace {

// With a first file of /DCIM/105ABCDE/a.mp4, the last two slashes enclose 105ABCDE and the result
// is 105.
int CameraFolderNumber(const MediaFile& media)
{
    // From the path's text alone: this runs in every comparison of a card's sort.
    const QStringList files = media.GetFiles();
    if (files.isEmpty())
        return 0;
    const QString& path = files.first();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // With the slash at 0 the search below would start from -1, which Qt reads as the last
    // character.
    if (slash <= 0)
        return 0;
    const int start = path.lastIndexOf(QLatin1Char('/'), slash - 1) + 1;
    bool ok = false;
    const int number = path.midRef(start, qMin(3, slash - start)).toInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace

bool GreaterThanByCameraPath(const MediaFile& a, const MediaFile& b)
{
    const int first = CameraFolderNumber(a);
    const int second = CameraFolderNumber(b);
    if (first != second)
        return first > second;
    return MediaFile::GreaterThanByFileCounters(a, b);
}

bool SortByFootageDateDesc(const MediaFileModelItem& a, const MediaFileModelItem& b)
{
    const MediaFile first = a.GetMediaFile();
    const MediaFile second = b.GetMediaFile();
    // A negative result puts the first media ahead; zero leaves the choice to the next key.
    const int session = MediaFile::CompareBySessionOrder(first, second);
    if (session != 0)
        return session < 0;
    const int date = MediaFile::CompareByFootageDate(first, second);
    if (date != 0)
        return date < 0;
    return GreaterThanByCameraPath(first, second);
}

CameraMediaListView::CameraMediaListView(MainWindow* window, QWidget* parent)
    : MediaListView(window, &SortByFootageDateDesc, false, parent)
{
}

void CameraMediaListView::UpdateImportState(const MediaFile& media, ImportState state, int percent)
{
    GetModel()->UpdateItemImportState(media, state, percent);
}

} // namespace Varnesk
