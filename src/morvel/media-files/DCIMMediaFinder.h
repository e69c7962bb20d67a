#pragma once

#include "MediaFile.h"

#include <QChar>
#include <QDir>
#include <QFutureWatcher>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Varnesk {

// Finds the recordings on a camera card: scans the card's "DCIM" folder for the camera's
// folders and file names, groups the files into recordings, builds their media on the
// global thread pool and reports the valid ones in batches that start at one media and
// grow with the number built. Lives on the main thread; one finder per scan. A finder
// with a parent deletes itself after Finished().
class DCIMMediaFinder : public QObject
{
    Q_OBJECT
public:
    explicit DCIMMediaFinder(QObject* parent);
    // Waits for a running scan, cancels a running build and waits for its running items.
    ~DCIMMediaFinder() override;

    // Starts the scan of the card at root (its volume path); returns at once.
    void Start(const QString& root);

    // The recordings under root, each the absolute paths of its files. Any thread.
    static QList<QStringList> Search(QString root);
    static QList<QStringList> FindAllVideos(const QStringList& names, const QDir& folder);
    static QList<QStringList> FindAllPhotos(const QStringList& names, const QDir& folder);
    // Adds each accepted series file of the letter to the entry of its session number.
    static void FindAllClusterPhotos(const QStringList& names, const QDir& folder, QChar letter,
                                     QMap<int, QStringList>& series);
    // The media of one recording as the card page needs it. Any thread.
    static MediaFile InitalizeMediaFile(const QStringList& paths);

    // Most media per report.
    static constexpr int KMaxBatchSize = 20;
    // The batch grows by one for this many media built.
    static constexpr int KBatchGrowthStep = 50;

signals:
    void FileSearchComplete();
    void MediaFilesFound(MediaFileList media);
    void Finished();

private slots:
    void OnFilesSearchComplete();
    void OnMediaFileInitialized(int index);
    void OnMediaFilesInitComplete();

private:
    QFutureWatcher<QList<QStringList>> _searchWatcher;
    QFutureWatcher<MediaFile> _buildWatcher;
    MediaFileList _pendingMedia; // valid, not yet reported
    int _batchSize = 1;
    int _processedCount = 0;     // built so far, valid or not
};

} // namespace Varnesk
