#pragma once

#include "LibraryImporter.h"
#include "MediaFile.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>

class QWidget;

namespace Varnesk {

class LocalLibrary;
class ProgressDialog;
class ProgressPicture;

// Imports files that the user picked instead of a camera card: checks on the global thread
// pool which picked paths are media, imports the valid ones with a LibraryImporter, shows
// the progress in its own window and tells the user about invalid files and failed imports.
// Created by the main window for its whole life, without a QObject parent. Main thread,
// except the check job.
class ExternalMediaImporter : public QObject
{
    Q_OBJECT
public:
    ExternalMediaImporter(QWidget* dialogParent, LocalLibrary* library);
    ~ExternalMediaImporter() override;

    // Starts an import of a non-empty list of picked paths.
    void ImportFiles(const QStringList& paths);
    // True while the picked paths are being checked; the copy that follows does not count.
    bool IsWorkInProgress() const;

public slots:
    void OnImportCanceled();
    void OnFinishedImport(LibraryImporter::ImportResult result);
    void OnShowInfoMessage(QString title, QString text);
    void OnMediaImportStarted(MediaFile media);
    void ImportProgress(qint64 copied, qint64 total);
    void OnNoValidFiles();
    void OnValidFilesChecked(MediaFileList media);

private:
    // Pool thread: builds a media of every path and hands the valid ones to the main thread.
    bool CheckFiles(const QStringList& paths);
    void ShowInvalidFilesDialog();
    void SetStartedStatus();

    QWidget* _dialogParent;
    LocalLibrary* _localLibrary;
    LibraryImporter* _libraryImporter = nullptr;
    QPointer<ProgressDialog> _progressDialog; // owned; guarded in case its parent goes first
    // The pictures of the media being copied, read from their files off the GUI thread.
    ProgressPicture* _picture = nullptr;
    QFuture<bool> _checkFuture;
    int _totalCount = 0;
    int _startedCount = 0;
    int _invalidCount = 0;
    std::atomic<bool> _canceled{false};
};

} // namespace Varnesk
