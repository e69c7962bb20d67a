#pragma once

#include "MediaFileType.h"

#include <QDateTime>
#include <QDir>
#include <QExplicitlySharedDataPointer>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace Varnesk {

class MediaFileData;
class MediaFile;
typedef QList<MediaFile> MediaFileList;

// True when the path ends with "MP4", respectively "JPG", in any case.
bool IsVideoFile(const QString& path);
bool IsPhotoFile(const QString& path);

// One recording: a camera video, a single photo or a photo series. Built whole from its
// paths (usually on a worker thread), then passed by value. Every copy shares one record,
// so a change made through one copy is seen through all of them, on every thread.
// The thumbnail and the highlight count are guarded; the other changing operations run
// on the main thread only.
class MediaFile
{
public:
    MediaFile(const QStringList& paths = QStringList(), bool loadThumbnail = true, bool checkCorrupt = false,
              const QString& importCameraSerialNumber = QString(), const QString& sessionId = QString(),
              const QString& sessionOrderId = QString(), const QString& sessionImportDate = QString(),
              const QDateTime& sessionCreatedDate = QDateTime());
    MediaFile(const QString& path, bool loadThumbnail = true, bool checkCorrupt = false,
              const QString& importCameraSerialNumber = QString(), const QString& sessionId = QString(),
              const QString& sessionOrderId = QString(), const QString& sessionImportDate = QString(),
              const QDateTime& sessionCreatedDate = QDateTime());
    MediaFile(const MediaFile& other);
    MediaFile& operator=(const MediaFile& other);
    ~MediaFile();

    QString GetFileID() const;
    QStringList GetFiles() const;
    int GetFileCount() const;
    MediaFileType GetType() const;
    bool IsValid() const;
    bool IsKV() const;
    bool IsCorrupt() const;
    bool IsVideo() const;
    bool IsPhotoCluster() const;
    QSet<QUuid> GetKVIDs() const;
    QDateTime GetFootageDateTime() const; // local time
    // The same moment as stored (in UTC): orders as the local time does, without the time zone
    // lookup that each conversion to local time makes.
    QDateTime GetFootageDateTimeUtc() const;
    float GetDuration() const;            // seconds; 0 for photos
    quint16 GetHighlightsCount() const;
    // Decoded on each call unless it is among the recently decoded thumbnails.
    QImage GetThumbnail() const;
    // The size GetThumbnail gives, without decoding (empty when there is none).
    QSize GetThumbnailSize() const;
    // Whether GetThumbnail gives its picture without decoding it now.
    bool IsThumbnailDecoded() const;
    // GetThumbnail's picture when it is at hand without decoding; false when it is not
    // decoded yet (a grid paints a placeholder meanwhile).
    bool TryGetThumbnail(QImage* thumbnail) const;
    MediaFileList GetSubMediaFileList() const;
    QString GetFirstExistingFilePath() const;
    bool Exist() const;
    qint64 GetSize() const; // bytes; missing files count 0
    QDir GetDir() const;
    QDateTime GetFileCreationDateTime() const;
    QString GetImportDate() const;
    QString GetImportCameraSerialNumber() const;
    QString GetSessionId() const;
    QString GetSessionOrderId() const;
    QString GetSessionImportDate() const;
    QDateTime GetSessionCreatedDate() const;
    QString ToString() const;

    void UpdateHighlightsCount();
    void UpdateSessionImportDate(const QString& date);
    void SetSessionCreatedDate(const QDateTime& date);
    // Reads a photo's thumbnail from its file once (its EXIF thumbnail); any thread.
    void LoadThumbnail();
    void UnLoadThumbnail();
    // Whether the thumbnail is in memory, or was looked for in the file and is not there:
    // GetThumbnail then reads no file.
    bool IsThumbnailLoaded() const;
    // A preview at fraction (0 to 1) of a video; the stored thumbnail for photos.
    QImage GetThumbnail(double fraction) const;
    // Drops the series members none of whose files exist; true when one was dropped.
    // Changes the shared record.
    bool RemoveMissingSubMedia() const;
    void RemoveSubMediaFile(const MediaFile& member);
    // Removes the media's files; true when every existing file was removed.
    bool Delete();
    void ShowInFolder();

    // Newest first: +1 when a is earlier, -1 when later, 0 when either date is unknown.
    static int CompareByFootageDate(const MediaFile& a, const MediaFile& b);
    static bool GreaterThanByFileCounters(const MediaFile& a, const MediaFile& b);
    // Order of two parts of one camera session: by counter; 0 when not comparable.
    static int CompareBySessionOrder(const MediaFile& a, const MediaFile& b);
    // Dates before May 2015 count as unknown.
    static bool IsDateValid(const QDateTime& date);
    static int RegisterMetaType();

    static int MetaTypeId;
    // Length of the file counter in camera file names.

private:
    void Init(QStringList paths, bool loadThumbnail, bool checkCorrupt, const QString& importCameraSerialNumber,
              const QString& sessionId, const QString& sessionOrderId, const QString& sessionImportDate,
              const QDateTime& sessionCreatedDate);
    void InitAsVideo(const QString& path, bool checkCorrupt, const QString& importCameraSerialNumber,
                     const QString& sessionId, const QString& sessionOrderId, const QString& sessionImportDate,
                     const QDateTime& sessionCreatedDate);
    void InitAsPhoto(const QString& path, bool loadThumbnail);
    void InitAsClusterPhotos(const QStringList& photoPaths);

    QExplicitlySharedDataPointer<MediaFileData> _data;
};

bool operator==(const MediaFile& a, const MediaFile& b);
bool operator!=(const MediaFile& a, const MediaFile& b);
// The hash of the file id (of "MediaFile" without a path); equal ids hash equally.
uint qHash(const MediaFile& media);

} // namespace Varnesk

Q_DECLARE_METATYPE(Varnesk::MediaFile)
