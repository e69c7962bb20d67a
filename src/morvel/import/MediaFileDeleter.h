#pragma once

#include "MediaFile.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QVector>

namespace Varnesk {

// Removes one media's files and its emptied folder; false when a file could not be removed.
// Runs on global-pool threads.
bool DeleteMediaFile(MediaFile media);

// Deletes a list of media on the global thread pool, several at once, reporting progress in
// physical files. Deletes itself after its last Finished. Main thread only.
class MediaFileDeleter : public QObject
{
    Q_OBJECT
public:
    MediaFileDeleter(const QList<MediaFile>& media, QObject* parent);
    ~MediaFileDeleter() override;

    int GetTotalPhysicalFileCount() const;
    // Called once, after the caller's connections.
    void Start();

public slots:
    void Cancel();
    virtual void OnDeleteFinished();
    void OnMediaFileDeleted(int index);

signals:
    void Started();
    void DeleteProgress(int deletedFiles, int totalFiles);
    void Finished(MediaFileList deleted, MediaFileList failed);

protected:
    enum Outcome { Deleted, Failed, Untouched };
    // Deleted when none of its files is left, Failed when its deletion reported a failure,
    // Untouched otherwise (skipped by a cancel).
    Outcome OutcomeAt(int index) const;
    void FinishBase();

    QVector<MediaFile> _mediaFiles;
    QFutureWatcher<bool> _watcher;
    int _totalPhysicalFileCount = 0;
    int _deletedPhysicalFileCount = 0;
};

} // namespace Varnesk
