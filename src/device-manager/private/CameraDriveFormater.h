#pragma once

#include "Camera.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QTemporaryFile;
class QTimer;

namespace Varnesk {

class DiskService;

// Formats one camera card and keeps the card's information file across the format: backs
// the file up, unmounts the whole disk, gives it one FAT32 or exFAT partition named
// "KV_CAM", writes the file back under the card's new mount path and checks it. Reports
// FormatComplete once and then deletes itself.
//
// A disk that carries a system folder or one of the protected folders (the library), or
// anything in use besides the card's own volume (another mounted partition, a device built
// on it), is refused before anything runs. The new mount path is learned from OnCameraVolumeMounted,
// which the device manager calls when the formatted volume is mounted; the path the card
// had before the format is never written to; where this machine cannot mount the new
// volume at all, the disk service writes the file into it directly. A backup that could
// not be written back is kept on disk and its place logged.
class CameraDriveFormater : public QObject
{
    Q_OBJECT
public:
    // The disk service does the unmount and the format; it must outlive the formatter or
    // take it along (the device manager's service is its parent's child).
    CameraDriveFormater(const Camera& camera, DiskService* diskService, QObject* parent);
    ~CameraDriveFormater() override;

    // Folders whose disk must never be formatted, besides the system's (the library).
    void SetProtectedPaths(const QStringList& paths);

    void StartFormat();
    bool SaveCameraSettingsFile();
    // True when the file was written back under the new mount path and reads back the same.
    bool RestoreCameraSettingsFile();

    // "FAT32" for a FAT32 card, else "ExFAT".
    static QString GetSupportedFileSystemFormat(const Camera& camera);
    // The file-system type the disk service makes: "vfat" for a FAT32 card, else "exfat".
    static QString GetFileSystemType(const Camera& camera);

    // How long to wait, after a successful format, for the new volume's mount path.
    static const int KMountWaitMs = 15000;

signals:
    void FormatComplete(Camera camera, bool ok);

public slots:
    // The card's volume is mounted at the camera's (shared) volume path.
    void OnCameraVolumeMounted(Camera camera);

private slots:
    void OnUnmountComplete(bool ok, qint64 status);
    void OnFormatComplete(bool ok, qint64 status);
    void OnMountWaitTimeout();

private:
    void Fail();
    void FinishWithRestore();
    void WriteBackIntoUnmountedVolume();
    void Finish(bool ok);
    // False (logged) when another medium has taken the disk's device name since the start.
    bool HoldsTheCard() const;

    Camera _camera;
    QPointer<DiskService> _diskService;
    QStringList _protectedPaths;
    QTemporaryFile* _settingsBackup = nullptr;
    QTimer* _mountWait = nullptr;
    // true once the disk has been unmounted: from then on only a newly reported mount path
    // is a place to write the file back to
    bool _unmounted = false;
    bool _formatted = false;
    QString _newVolumePath;
    // the medium the format was asked for; the disk is only formatted while it still holds it
    QString _diskSequence;
    bool _finished = false;
};

} // namespace Varnesk
