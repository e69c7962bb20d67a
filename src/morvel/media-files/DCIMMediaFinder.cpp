/*
 * Scans a camera card and builds its media in two background stages, each followed by a future
 * watcher. Start runs Search on the thread pool; its result, a list of file path lists, goes
 * through OnFilesSearchComplete into a mapped build that makes one media per list. Valid media
 * gather in a pending batch in OnMediaFileInitialized, and OnMediaFilesInitComplete sends the
 * remainder before Finished. Search and its helpers are static and use no member, so the batch
 * state is touched by the slots alone.
 */
#include "DCIMMediaFinder.h"

#include "CameraFileJournal.h"
#include "CameraFileName.h"
#include "FileUtils.h"
#include "JobGuard.h"
#include "Logger.h"

#include <QFileInfo>
#include <QtConcurrent>

#include <algorithm>

namespace Varnesk {

namespace {

const char* const KDcimFolder = "DCIM";
// Recording folders: three digits, the first not 0, then "KVCAM" in upper case.
const char* const KRecordingFolderPattern = "[1-9][0-9][0-9]KVCAM";

// Single recordings: a camera name of the kind with a counter.
QList<QStringList> FindSingles(const QStringList& names, const QDir& folder, bool (*isName)(const QString&))
{
    QList<QStringList> found;
    for (const QString& name : names) {
        if (isName(name) && CameraFileName::Counter(name) != 0)
            found.append(QStringList{folder.absoluteFilePath(name)});
    }
    return found;
}

} // namespace

DCIMMediaFinder::DCIMMediaFinder(QObject* parent)
    : QObject(parent)
{
}

DCIMMediaFinder::~DCIMMediaFinder()
{
    // The connections go first: a search that ends while the destructor waits must not reach
    // OnFilesSearchComplete, which would start another build.
    disconnect(&_searchWatcher, nullptr, this, nullptr);
    disconnect(&_buildWatcher, nullptr, this, nullptr);
    // A QtConcurrent::run job cannot be cancelled once it runs, so the search is waited for, while
    // the mapped build can stop between items.
    JobGuard::End(_searchWatcher, JobGuard::Wait);
    if (_buildWatcher.isRunning())
        LOG_TRACE("Cancel media file init.");
    JobGuard::End(_buildWatcher, JobGuard::Cancel);
}

void DCIMMediaFinder::Start(const QString& root)
{
    LOG_TRACE("Start searching for files");
    // Connected before setFuture, so that a search that ends at once is still reported.
    connect(&_searchWatcher, &QFutureWatcher<QList<QStringList>>::finished, this, &DCIMMediaFinder::OnFilesSearchComplete);
    _searchWatcher.setFuture(QtConcurrent::run(&DCIMMediaFinder::Search, root));
}

QList<QStringList> DCIMMediaFinder::Search(QString root)
{
    QDir dcim(root);
    if (!dcim.cd(KDcimFolder)) {
        LOG_WARNING("No DCIM folder.");
        return {};
    }
    // A "DCIM" link that leads off the card would let the card name files elsewhere.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // Both paths are canonical, so a root that is itself reached through a link still compares
    // correctly.
    if (!FileUtils::IsPathUnder(canonicalRoot, dcim.canonicalPath())) {
        LOG_WARNING("DCIM folder lies outside the card: " + dcim.canonicalPath());
        return {};
    }

    // Without CaseSensitive the name filter would also take a folder such as "100kvcam".
    const QStringList folders = dcim.entryList({KRecordingFolderPattern},
                                               QDir::Dirs | QDir::NoSymLinks | QDir::CaseSensitive, QDir::Unsorted);
    QList<QStringList> result;
    QMap<int, QStringList> continuousSeries; // card-wide: a series may go on in the next folder
    for (const QString& folderName : folders) {
        QDir folder(dcim.absoluteFilePath(folderName));
        if (!folder.exists())
            continue;
        // A highlight edit that a pulled card or a power cut interrupted is settled before the
        // card's videos are shown or imported.
        const QStringList journals = folder.entryList({QString("*") + CameraFileJournal::KSuffix},
                                                      QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
        for (const QString& journal : journals) {
            const QString cameraFile = CameraFileJournal::CameraFileOf(folder.absoluteFilePath(journal));
            if (!cameraFile.isEmpty())
                CameraFileJournal::Recover(cameraFile);
        }
        // Listed only after the journals are settled, so the names are those that recovery leaves
        // behind. These filters ignore letter case; the name checks in the helpers decide what
        // counts.
        const QStringList names = folder.entryList({"*.MP4", "*.JPG"},
                                                   QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                                                   QDir::Unsorted);
        result.append(FindAllVideos(names, folder));
        result.append(FindAllPhotos(names, folder));
        // Burst sessions are kept per folder: session 7 in two folders gives two recordings, while
        // the same number in continuousSeries gives one.
        QMap<int, QStringList> burstSeries;
        FindAllClusterPhotos(names, folder, CameraFileName::KBurstSeriesLetter, burstSeries);
        for (const QStringList& series : qAsConst(burstSeries))
            result.append(series);
        FindAllClusterPhotos(names, folder, CameraFileName::KContinuousSeriesLetter, continuousSeries);
    }
    for (const QStringList& series : qAsConst(continuousSeries))
        result.append(series);
    return result;
}

QList<QStringList> DCIMMediaFinder::FindAllVideos(const QStringList& names, const QDir& folder)
{
    return FindSingles(names, folder, &CameraFileName::IsVideoName);
}

QList<QStringList> DCIMMediaFinder::FindAllPhotos(const QStringList& names, const QDir& folder)
{
    return FindSingles(names, folder, &CameraFileName::IsPhotoName);
}

void DCIMMediaFinder::FindAllClusterPhotos(const QStringList& names, const QDir& folder, QChar letter,
                                           QMap<int, QStringList>& series)
{
    for (const QString& name : names) {
        if (!CameraFileName::IsSeriesName(name, letter))
            continue;
        // Tested before operator[] creates the entry, so a session with only zero counters leaves
        // no empty recording.
        if (CameraFileName::Counter(name) != 0)
            series[CameraFileName::SeriesSession(name)].append(folder.absoluteFilePath(name));
    }
}

MediaFile DCIMMediaFinder::InitalizeMediaFile(const QStringList& paths)
{
    return MediaFile(paths, true, true, QString(), QString(), QString(), QString(), QDateTime());
}

void DCIMMediaFinder::OnFilesSearchComplete()
{
    QList<QStringList> recordings = _searchWatcher.result();
    LOG_TRACE("File search complete. Num of media files found: " + QString::number(recordings.count()));
    emit FileSearchComplete();

    std::reverse(recordings.begin(), recordings.end());
    connect(&_buildWatcher, &QFutureWatcher<MediaFile>::resultReadyAt, this, &DCIMMediaFinder::OnMediaFileInitialized);
    connect(&_buildWatcher, &QFutureWatcher<MediaFile>::finished, this, &DCIMMediaFinder::OnMediaFilesInitComplete);
    // An empty list still ends in the finished signal, so a card without recordings also gets its
    // Finished().
    _buildWatcher.setFuture(QtConcurrent::mapped(recordings, &DCIMMediaFinder::InitalizeMediaFile));
}

void DCIMMediaFinder::OnMediaFileInitialized(int index)
{
    ++_processedCount;
    const MediaFile media = _buildWatcher.resultAt(index);
    if (media.IsValid())
        _pendingMedia.append(media);
    else
        LOG_WARNING("Invalid media file found: " + media.ToString());

    if (_pendingMedia.count() >= _batchSize) {
        emit MediaFilesFound(_pendingMedia);
        _pendingMedia.clear();
        // Invalid media count here too. The size stays 1 below 50 built, becomes 2 from 50 and
        // reaches the cap of 20 at 950 (950 / 50 + 1); it is recomputed only when a batch goes
        // out.
        _batchSize = qMin(_processedCount / KBatchGrowthStep + 1, KMaxBatchSize);
    }
}

void DCIMMediaFinder::OnMediaFilesInitComplete()
{
    LOG_TRACE("Media file init complete");
    if (!_pendingMedia.isEmpty()) {
        emit MediaFilesFound(_pendingMedia);
        _pendingMedia.clear();
    }
    emit Finished();
    // Deferred because this slot runs inside a signal of _buildWatcher, a member that an immediate
    // delete would destroy.
    if (parent())
        deleteLater();
}

} // namespace Varnesk
