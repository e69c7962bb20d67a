/*
 * Builds one recording from its paths, answers questions about it and deletes its files. The paths
 * are sorted, and the suffix of the first picks the route: a video, a single photo, or a series
 * whose members are each built as a photo of their own. A route that cannot read its file stops
 * early, so a media may have a path and an id but no type, which is why validity needs both. All
 * state sits in the record behind _data. The thumbnail and the highlight count are exchanged under
 * DataMutex, while file reading and decoding stay outside it.
 */
#include "MediaFile.h"

#include "CameraFileName.h"
#include "FileUtils.h"
#include "ImageExifReader.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "MovieInfo.h"
#include "OstrelMorvelSettings.h"
#include "VideoFilesManager.h"
#include "private/MediaFileData.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <memory>

namespace Varnesk {

// Runs during static initialisation, so both types are registered before main() starts and can
// travel through queued signals.
int MediaFile::MetaTypeId = MediaFile::RegisterMetaType();

namespace {

const int KThumbnailHeight = ImageExifReader::KThumbnailHeight;
const char* const KVideoSuffix = "MP4";
const char* const KPhotoSuffix = "JPG";
const char* const KLogSuffix = ".log";

// The file name up to its first dot, as QFileInfo::baseName gives it, from the text alone.
QString BaseName(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so start becomes 0 and the whole text is the name. For
    // "/card/A12.x.MP4" start is 6 and dot is 9, which gives "A12". Without a dot the length -1
    // makes mid() take the rest.
    const int start = path.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = path.indexOf(QLatin1Char('.'), start);
    return path.mid(start, dot < 0 ? -1 : dot - start);
}

// When the file was made; the last change where the file system keeps no birth time.
QDateTime FileCreationDate(const QString& path)
{
    // Kept in UTC like the camera's own dates: comparing two UTC times needs no time zone.
    const QFileInfo info(path);
    const QDateTime born = info.birthTime();
    return (born.isValid() ? born : info.lastModified()).toUTC();
}

// The settings of the running program; a private copy when there is no application object
// (tools and tests).
const OstrelMorvelSettings* Settings(std::unique_ptr<OstrelMorvelSettings>& ownCopy)
{
    if (const OstrelMorvelSettings* settings = OstrelMorvelSettings::Current())
        return settings;
    // The caller's pointer owns this copy, so the returned settings live only as long as that
    // pointer does. Keep it in the scope that uses them, as Delete() does.
    ownCopy.reset(new OstrelMorvelSettings);
    return ownCopy.get();
}

bool SameFolder(const QDir& a, const QString& b)
{
    // An empty path must not match, because QDir turns it into the current folder. Both sides are
    // made absolute and cleaned first, so "/a/b/../c" and "/a/c" count as one folder.
    return !b.isEmpty() && QDir::cleanPath(a.absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

} // namespace

// Goes by the text of the path alone, so the file need not exist. IsVideo() is the other question:
// it goes by the type found while the media was built.
bool IsVideoFile(const QString& path)
{
    return path.endsWith(QLatin1String(KVideoSuffix), Qt::CaseInsensitive);
}

bool IsPhotoFile(const QString& path)
{
    return path.endsWith(QLatin1String(KPhotoSuffix), Qt::CaseInsensitive);
}

MediaFile::MediaFile(const QStringList& paths, bool loadThumbnail, bool checkCorrupt,
                     const QString& importCameraSerialNumber, const QString& sessionId,
                     const QString& sessionOrderId, const QString& sessionImportDate,
                     const QDateTime& sessionCreatedDate)
    : _data(new MediaFileData)
{
    Init(paths, loadThumbnail, checkCorrupt, importCameraSerialNumber, sessionId, sessionOrderId,
         sessionImportDate, sessionCreatedDate);
}

MediaFile::MediaFile(const QString& path, bool loadThumbnail, bool checkCorrupt,
                     const QString& importCameraSerialNumber, const QString& sessionId,
                     const QString& sessionOrderId, const QString& sessionImportDate,
                     const QDateTime& sessionCreatedDate)
    : MediaFile(QStringList{path}, loadThumbnail, checkCorrupt, importCameraSerialNumber, sessionId,
                sessionOrderId, sessionImportDate, sessionCreatedDate)
{
}

MediaFile::MediaFile(const MediaFile& other) = default;
MediaFile& MediaFile::operator=(const MediaFile& other) = default;
MediaFile::~MediaFile() = default;

void MediaFile::Init(QStringList paths, bool loadThumbnail, bool checkCorrupt,
                     const QString& importCameraSerialNumber, const QString& sessionId,
                     const QString& sessionOrderId, const QString& sessionImportDate,
                     const QDateTime& sessionCreatedDate)
{
    if (paths.isEmpty())
        return;
    // The first path decides the route and, for a series, the id. Sorting makes both independent
    // of the order in which the caller lists the files.
    paths.sort(Qt::CaseSensitive);
    _data->FilePaths.clear();
    _data->CameraIds.clear();
    const QString oldFileId = _data->FileId;

    const QString& first = paths.first();
    if (IsVideoFile(first)) {
        InitAsVideo(first, checkCorrupt, importCameraSerialNumber, sessionId, sessionOrderId, sessionImportDate,
                    sessionCreatedDate);
    } else if (IsPhotoFile(first)) {
        // A single JPG is a plain photo whatever its name says; it takes at least two paths to
        // make a series.
        if (paths.count() == 1)
            InitAsPhoto(first, loadThumbnail);
        else
            InitAsClusterPhotos(paths);
    }

    // A first path with neither suffix takes no route above and leaves the id empty, so it must
    // end in MP4 or JPG.
    LOG_ASSERT(!GetFileID().isEmpty());
    LOG_ASSERT(oldFileId.isEmpty() || (oldFileId == GetFileID()));
}

void MediaFile::InitAsVideo(const QString& path, bool checkCorrupt, const QString& importCameraSerialNumber,
                            const QString& sessionId, const QString& sessionOrderId,
                            const QString& sessionImportDate, const QDateTime& sessionCreatedDate)
{
    _data->FileId = path;
    // The path has to be stored before UpdateHighlightsCount() runs below, since that method takes
    // the file from this list.
    _data->FilePaths.append(path);

    VideoFilesManager* manager = VideoFilesManager::Instance();
    KVMoviHeader header;
    const bool headerRead = manager->GetMovieHeader(path, header);
    _data->FromCamera = manager->IsKVFile(path);
    _data->ImportCameraSerialNumber = importCameraSerialNumber;
    _data->SessionId = sessionId;
    _data->SessionOrderId = sessionOrderId;
    _data->SessionImportDate = sessionImportDate;
    _data->SessionCreatedDate = sessionCreatedDate;
    // The session details are already stored at this point, so a video with an unreadable header,
    // or one not from the camera, still reports its path, id and session.
    if (!headerRead || !_data->FromCamera || !header.IsValid())
        return;

    QUuid cameraId;
    if (!manager->GetFileId(path, cameraId))
        return;
    _data->CameraIds.insert(cameraId);
    MediaFileType type = MFTInvalid;
    // The value of type counts only when the call succeeds. A failure leaves the media invalid but
    // does not stop the remaining reads.
    _data->Type = manager->GetFileType(path, type) ? type : MFTInvalid;
    UpdateHighlightsCount();
    // The header counts in milliseconds: 12500 becomes 12.5 seconds.
    _data->Duration = float(header.GetDuration()) / 1000.0f;

    // Built as UTC because GetFootageDateTimeUtc() and CompareByFootageDate() use the stored date
    // without converting it.
    const QDateTime recorded = QDateTime::fromSecsSinceEpoch(header.GetCreationTime(), Qt::UTC);

    // The preview at 10 % of the file, kept as the JPEG the camera wrote.
    const LibraryThumbnail thumbnail = LibraryThumbnail::FromJpeg(manager->GetVideoThumbnailData(path, 0.1),
                                                                  KThumbnailHeight, LibraryThumbnail::DecodeWhole);
    if (thumbnail.IsNull())
        return;
    {
        QMutexLocker locker(&_data->DataMutex);
        _data->Thumbnail = thumbnail;
    }
    _data->FootageDate = recorded.isValid() ? recorded : FileCreationDate(path);

    if (checkCorrupt)
        _data->Corrupt = !MovieInfo(path).IsValid();
}

void MediaFile::InitAsPhoto(const QString& path, bool loadThumbnail)
{
    _data->FileId = path;
    _data->FilePaths.append(path);

    const ImageExifReader reader(path);
    _data->FromCamera = reader.IsKVPhoto();
    // Without EXIF data there is no camera id, date or thumbnail to take, so the photo is marked
    // corrupt and returns before its type is set to MFTPhoto.
    if (!reader.HasExifData()) {
        _data->Corrupt = true;
        return;
    }
    _data->CameraIds.insert(reader.GetUUid());

    // When the caller declines the thumbnail here, LoadThumbnail() can fetch it later, even from
    // another thread.
    if (loadThumbnail) {
        LibraryThumbnail thumbnail = LibraryThumbnail::FromJpeg(reader.GetThumbnailData(), KThumbnailHeight,
                                                                LibraryThumbnail::DecodeReduced);
        // The fallback reads the picture itself, which costs more than the embedded thumbnail. It
        // exists only here: LoadThumbnail() looks at the EXIF thumbnail and nothing else.
        if (thumbnail.IsNull()) {
            LOG_WARNING("No thumbnail found. Loading whole image as thumbnail.");
            const QImage whole = ImageExifReader::ReadPicture(path, KThumbnailHeight);
            if (!whole.isNull())
                thumbnail = LibraryThumbnail(whole.scaledToHeight(KThumbnailHeight, Qt::SmoothTransformation));
        }
        QMutexLocker locker(&_data->DataMutex);
        _data->Thumbnail = thumbnail;
    }

    const QDateTime taken = reader.GetFootageDateTime();
    _data->FootageDate = taken.isValid() ? taken : FileCreationDate(path);
    _data->Type = MFTPhoto;
}

// Builds every path as a photo of its own and keeps those that turn out to be typed camera photos.
// Paths, camera ids and members are added together, so a rejected file appears in none of the
// three.
void MediaFile::InitAsClusterPhotos(const QStringList& photoPaths)
{
    LOG_ASSERT(photoPaths.count() > 1);

    const QString& first = photoPaths.first();
    LOG_ASSERT(first.lastIndexOf(QLatin1Char('.')) > CameraFileName::KCounterLength);
    _data->FileId = CameraFileName::SeriesId(first);

    bool anyCounted = false;
    for (const QString& path : photoPaths) {
        // Built without a thumbnail, so that a long series does not decode a picture for each
        // member; a member's own LoadThumbnail() can still read it.
        const MediaFile member(path, false, false);
        if (member.GetFileCount() > 0 && member.GetType() != MFTInvalid && member.IsKV()) {
            anyCounted = true;
            _data->CameraIds.unite(member.GetKVIDs());
            _data->SubMedia.append(member);
            _data->FilePaths.append(path);
        }
        // The first valid date in sorted order becomes the date of the series, even when it comes
        // from a member that was not kept. Later members no longer change it.
        if (!_data->FootageDate.isValid())
            _data->FootageDate = member._data->FootageDate.toUTC();
    }

    // One usable member is enough for a series. With none, the path list stays empty and the media
    // is reported as corrupt.
    if (!anyCounted) {
        _data->Corrupt = true;
        return;
    }
    // The kind of series is read from the first file's name, not from its contents. The camera
    // flag can be set outright, since each kept member has passed IsKV().
    _data->Type = PhotoSeriesTypeFromFileName(QFileInfo(first).fileName());
    _data->FromCamera = true;
}

QString MediaFile::GetFileID() const
{
    return _data->FileId;
}

QStringList MediaFile::GetFiles() const
{
    return _data->FilePaths;
}

int MediaFile::GetFileCount() const
{
    return _data->FilePaths.count();
}

MediaFileType MediaFile::GetType() const
{
    return _data->Type;
}

// Code that passes this test may take the first path without checking the list again, as the
// comparisons and GetThumbnail(fraction) do.
bool MediaFile::IsValid() const
{
    return !_data->FilePaths.isEmpty() && _data->Type != MFTInvalid;
}

bool MediaFile::IsKV() const
{
    return _data->FromCamera;
}

bool MediaFile::IsCorrupt() const
{
    return _data->Corrupt;
}

bool MediaFile::IsVideo() const
{
    return IsVideoType(_data->Type);
}

bool MediaFile::IsPhotoCluster() const
{
    return IsPhotoSeriesType(_data->Type);
}

QSet<QUuid> MediaFile::GetKVIDs() const
{
    return _data->CameraIds;
}

QDateTime MediaFile::GetFootageDateTime() const
{
    return _data->FootageDate.toLocalTime();
}

QDateTime MediaFile::GetFootageDateTimeUtc() const
{
    return _data->FootageDate;
}

float MediaFile::GetDuration() const
{
    return _data->Duration;
}

quint16 MediaFile::GetHighlightsCount() const
{
    QMutexLocker locker(&_data->DataMutex);
    return _data->HighlightsCount;
}

QImage MediaFile::GetThumbnail() const
{
    // Copies of a thumbnail share their data, so the lock is held only for the copy. Decoding
    // under it would make other threads wait for the whole decode.
    LibraryThumbnail thumbnail;
    {
        QMutexLocker locker(&_data->DataMutex);
        thumbnail = _data->Thumbnail;
    }
    return thumbnail.GetImage(); // decoded outside the lock
}

QSize MediaFile::GetThumbnailSize() const
{
    QMutexLocker locker(&_data->DataMutex);
    return _data->Thumbnail.GetSize();
}

bool MediaFile::TryGetThumbnail(QImage* picture) const
{
    LibraryThumbnail thumbnail;
    {
        QMutexLocker locker(&_data->DataMutex);
        thumbnail = _data->Thumbnail;
    }
    return thumbnail.TryGetImage(picture);
}

bool MediaFile::IsThumbnailDecoded() const
{
    LibraryThumbnail thumbnail;
    {
        QMutexLocker locker(&_data->DataMutex);
        thumbnail = _data->Thumbnail;
    }
    return thumbnail.IsDecoded();
}

MediaFileList MediaFile::GetSubMediaFileList() const
{
    return _data->SubMedia;
}

// An empty string means that no file is left. A series counts as existing while at least one of
// its files does, because Exist() is built on this.
QString MediaFile::GetFirstExistingFilePath() const
{
    for (const QString& path : qAsConst(_data->FilePaths)) {
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

bool MediaFile::Exist() const
{
    return !GetFirstExistingFilePath().isEmpty();
}

qint64 MediaFile::GetSize() const
{
    qint64 size = 0;
    for (const QString& path : qAsConst(_data->FilePaths))
        size += QFileInfo(path).size(); // 0 for a missing file
    return size;
}

QDir MediaFile::GetDir() const
{
    if (_data->FilePaths.isEmpty())
        return QDir(QString());
    return QFileInfo(_data->FilePaths.first()).dir();
}

QDateTime MediaFile::GetFileCreationDateTime() const
{
    const QString path = GetFirstExistingFilePath();
    return path.isEmpty() ? QDateTime() : FileCreationDate(path);
}

// The date given with the import session wins. Otherwise the name of the folder holding the first
// file stands in for it, so the result is text and need not parse as a date.
QString MediaFile::GetImportDate() const
{
    if (!_data->SessionImportDate.isEmpty())
        return _data->SessionImportDate;
    return GetDir().dirName();
}

QString MediaFile::GetImportCameraSerialNumber() const
{
    return _data->ImportCameraSerialNumber;
}

QString MediaFile::GetSessionId() const
{
    return _data->SessionId;
}

QString MediaFile::GetSessionOrderId() const
{
    return _data->SessionOrderId;
}

QString MediaFile::GetSessionImportDate() const
{
    return _data->SessionImportDate;
}

QDateTime MediaFile::GetSessionCreatedDate() const
{
    return _data->SessionCreatedDate;
}

QString MediaFile::ToString() const
{
    return _data->FilePaths.join(QStringLiteral(", "));
}

// Reads the count from the file before taking the lock and holds the lock only to store it, so a
// reader of the old count does not wait for the file. If reading fails, the previous count stays.
void MediaFile::UpdateHighlightsCount()
{
    LOG_ASSERT(_data.data() != NULL && !_data->FilePaths.empty());
    if (!_data || _data->FilePaths.isEmpty())
        return;
    const QString path = _data->FilePaths.first();
    quint16 count = 0;
    if (!VideoFilesManager::Instance()->GetHighlightsCount(path, count)) {
        LOG_ERROR(QString("MediaFile::UpdateHighlightsCount: GetHighlightsCount failed for file: %1").arg(path));
        return;
    }
    QMutexLocker locker(&_data->DataMutex);
    _data->HighlightsCount = count;
}

void MediaFile::UpdateSessionImportDate(const QString& date)
{
    // This replaces a session date that was given earlier; it is not meant to introduce one, since
    // GetImportDate() would then stop using the folder name.
    LOG_ASSERT(!_data->SessionImportDate.isEmpty());
    _data->SessionImportDate = date;
}

void MediaFile::SetSessionCreatedDate(const QDateTime& date)
{
    _data->SessionCreatedDate = date;
}

void MediaFile::LoadThumbnail()
{
    QString path;
    {
        QMutexLocker locker(&_data->DataMutex);
        // ThumbnailLookedFor stops repeated reads of a photo that has no embedded thumbnail.
        // Without it, each call would open the file again and find nothing.
        if (_data->Type != MFTPhoto || !_data->Thumbnail.IsNull() || _data->ThumbnailLookedFor
            || _data->FilePaths.isEmpty())
            return;
        path = _data->FilePaths.first();
    }
    // Read without the lock: a paint asking whether the picture is at hand does not wait
    // for a slow card.
    const LibraryThumbnail thumbnail = LibraryThumbnail::FromJpeg(ImageExifReader(path).GetThumbnailData(),
                                                                  KThumbnailHeight, LibraryThumbnail::DecodeReduced);
    QMutexLocker locker(&_data->DataMutex);
    // Tested again because the lock was released during the read: another thread may have stored a
    // picture meanwhile, and that one is kept.
    if (_data->Thumbnail.IsNull())
        _data->Thumbnail = thumbnail;
    _data->ThumbnailLookedFor = true;
}

bool MediaFile::IsThumbnailLoaded() const
{
    QMutexLocker locker(&_data->DataMutex);
    // Only a photo's thumbnail is read later; the others' come with the media or not at all.
    return _data->Type != MFTPhoto || _data->ThumbnailLookedFor || !_data->Thumbnail.IsNull();
}

void MediaFile::UnLoadThumbnail()
{
    QMutexLocker locker(&_data->DataMutex);
    _data->Thumbnail = LibraryThumbnail();
    // Cleared together with the picture; otherwise LoadThumbnail() would return at once and the
    // thumbnail could not come back.
    _data->ThumbnailLookedFor = false;
}

QImage MediaFile::GetThumbnail(double fraction) const
{
    // Validity guarantees a first path for the video branch below, and the existence test avoids
    // asking for a frame when all files are gone.
    if (!IsValid() || !Exist())
        return QImage();
    if (IsVideo()) {
        const QImage frame = VideoFilesManager::Instance()->GetVideoThumbnail(_data->FilePaths.first(), fraction);
        return frame.isNull() ? frame : frame.scaledToHeight(KThumbnailHeight, Qt::SmoothTransformation);
    }
    return GetThumbnail();
}

bool MediaFile::RemoveMissingSubMedia() const
{
    bool removed = false;
    // The index moves on only when a member stays. If member 1 of 0, 1, 2 is dropped, the old
    // member 2 slides to index 1 and is looked at next.
    for (int i = 0; i < _data->SubMedia.count();) {
        // A copy, not a reference: the list is changed below, and the copy keeps the member's
        // record alive until its paths are removed.
        const MediaFile member = _data->SubMedia.at(i);
        if (member.Exist()) {
            ++i;
            continue;
        }
        for (const QUuid& id : member.GetKVIDs())
            _data->CameraIds.remove(id);
        for (const QString& path : member.GetFiles())
            _data->FilePaths.removeAll(path);
        _data->SubMedia.removeAt(i);
        removed = true;
    }
    return removed;
}

void MediaFile::RemoveSubMediaFile(const MediaFile& member)
{
    // Removal goes by operator==, that is by file id, so a separately built media of the same file
    // removes the member too.
    _data->SubMedia.removeAll(member);
    for (const QUuid& id : member.GetKVIDs())
        _data->CameraIds.remove(id);
    for (const QString& path : member.GetFiles())
        _data->FilePaths.removeAll(path);
}

bool MediaFile::Delete()
{
    std::unique_ptr<OstrelMorvelSettings> ownSettings;
    const OstrelMorvelSettings* settings = Settings(ownSettings);
    const QString logsRoot = settings->LogsPath();
    const QString originals = settings->OriginalsPath();

    // Without a path there is no folder of the media: GetDir() would name the current folder.
    const bool hasFolder = !_data->FilePaths.isEmpty();
    // Folder and settings are taken before any file is removed, so the clean-up at the end works
    // on the same folders.
    const QDir mediaDir = GetDir();
    QDir mediaLogsDir(logsRoot);
    // When cd() fails, mediaLogsDir stays at the logs root. Log files are then looked for there,
    // and ownLogsDir remains false so that the root is not considered for removal.
    const bool ownLogsDir = hasFolder && !logsRoot.isEmpty() && mediaLogsDir.cd(mediaDir.dirName());

    bool failed = false;
    for (const QString& path : qAsConst(_data->FilePaths)) {
        if (!QFileInfo::exists(path))
            continue;
        if (IsVideoFile(path)) {
            if (!VideoFilesManager::Instance()->DeleteMovieFile(path)) {
                LOG_ERROR(QString("Failed to remove video file: %1").arg(path));
                failed = true;
                // The log of a video that could not be deleted is kept along with it; the loop
                // still tries the remaining files.
                continue;
            }
            if (!logsRoot.isEmpty()) {
                // The log carries the video's name up to the first dot: "A12.MP4" has "A12.log".
                const QString logName = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0) + KLogSuffix;
                if (mediaLogsDir.exists(logName)) {
                    const bool removed = mediaLogsDir.remove(logName);
                    LOG_ASSERT(removed);
                }
            }
        } else if (!QFile::remove(path)) {
            LOG_ERROR(QString("Failed to remove image file: %1").arg(path));
            failed = true;
        }
    }

    // Only a folder left empty is removed, and never the originals folder itself, which other
    // imports use. A failure here is logged but does not change the result, which speaks of the
    // files alone.
    if (hasFolder && mediaDir.exists() && !SameFolder(mediaDir, originals) && FileUtils::IsDirEmpty(mediaDir)) {
        if (!FileUtils::RemoveNonEmptyDir(mediaDir.absolutePath(), false))
            LOG_WARNING("Failed to remove directory: " + mediaDir.absolutePath());
    }
    if (ownLogsDir && mediaLogsDir.exists() && !SameFolder(mediaLogsDir, logsRoot)
        && FileUtils::IsDirEmpty(mediaLogsDir)) {
        if (!FileUtils::RemoveNonEmptyDir(mediaLogsDir.absolutePath(), false))
            LOG_WARNING("Failed to remove directory: " + mediaLogsDir.absolutePath());
    }
    return !failed;
}

void MediaFile::ShowInFolder()
{
    const QString path = GetFirstExistingFilePath();
    if (!path.isEmpty())
        MorvelUtils::ShowFilesInGraphicalShell(path);
}

int MediaFile::CompareByFootageDate(const MediaFile& a, const MediaFile& b)
{
    // The stored UTC times: the same order as local times, without a time zone lookup per
    // comparison (sorting a card's thousands of media compares tens of thousands of pairs).
    const QDateTime& first = a._data->FootageDate;
    const QDateTime& second = b._data->FootageDate;
    if (!IsDateValid(first) || !IsDateValid(second) || first == second)
        return 0;
    // A positive result puts a after b: with a at 10:00 and b at 12:00 the result is 1, so the
    // newer b comes first.
    return first < second ? 1 : -1;
}

// Invalid media have no usable first path, so a pair containing one is never "greater" in either
// direction.
bool MediaFile::GreaterThanByFileCounters(const MediaFile& a, const MediaFile& b)
{
    if (!a.IsValid() || !b.IsValid())
        return false;
    return CameraFileName::Counter(a.GetFiles().constFirst()) > CameraFileName::Counter(b.GetFiles().constFirst());
}

// Only two videos imported from the same camera serial number, with the same session part in their
// names, are ordered. Any other pair gives 0, so the caller must settle it by another key.
int MediaFile::CompareBySessionOrder(const MediaFile& a, const MediaFile& b)
{
    if (!a.IsValid() || !b.IsValid())
        return 0;
    const auto isPhoto = [](MediaFileType type) {
        return type == MFTPhoto || type == MFTPhotoBurst || type == MFTPhotoContinuous;
    };
    // The cheap tests first: most pairs of a card are settled without looking at names.
    if (isPhoto(a.GetType()) || isPhoto(b.GetType()))
        return 0;
    if (a.GetImportCameraSerialNumber() != b.GetImportCameraSerialNumber())
        return 0;
    const QString firstName = BaseName(a.GetFiles().constFirst());
    const QString secondName = BaseName(b.GetFiles().constFirst());
    if (CameraFileName::IsSingleVideoName(firstName) || CameraFileName::IsSingleVideoName(secondName))
        return 0;
    QString firstSession, firstCounter, secondSession, secondCounter;
    if (!CameraFileName::SplitSessionName(firstName, firstSession, firstCounter)
        || !CameraFileName::SplitSessionName(secondName, secondSession, secondCounter)
        || firstSession != secondSession)
        return 0;
    if (firstCounter == secondCounter)
        return 0;
    return firstCounter > secondCounter ? 1 : -1;
}

bool MediaFile::IsDateValid(const QDateTime& date)
{
    // In UTC: compared with a UTC time it needs no time zone lookup.
    static const QDateTime KEarliest = QDateTime(QDate(2015, 5, 1), QTime(0, 0), Qt::LocalTime).toUTC();
    // The limit is local midnight, converted once on first use. At two hours ahead of UTC it is 30
    // April 2015, 22:00 UTC, and a date exactly on it is valid.
    return date.isValid() && date >= KEarliest;
}

int MediaFile::RegisterMetaType()
{
    qRegisterMetaType<MediaFileList>("MediaFileList");
    return qRegisterMetaType<MediaFile>("MediaFile");
}

// Two media built separately from the same path are equal although they share no record; type,
// dates and thumbnail play no part.
bool operator==(const MediaFile& a, const MediaFile& b)
{
    return a.GetFileID() == b.GetFileID();
}

bool operator!=(const MediaFile& a, const MediaFile& b)
{
    return !(a == b);
}

// The hash changes when a media loses its last path, so a media used as a key in a QSet or QHash
// must not have its paths removed while it is there.
uint qHash(const MediaFile& media)
{
    return qHash(media.GetFileCount() > 0 ? media.GetFileID() : QStringLiteral("MediaFile"), 0);
}

} // namespace Varnesk
