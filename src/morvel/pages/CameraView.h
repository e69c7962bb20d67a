#pragma once

#include "Camera.h"
#include "ContentView.h"
#include "LibraryImporter.h"
#include "LibraryMedia.h"
#include "MediaFile.h"
#include "MediaFileModelItem.h"

class Ui_CameraPresenter;

namespace Varnesk {

class CameraMediaListView;
class LibraryImporter;
class LocalLibrary;
class MainWindow;
class SensorDataExporter;

// The page of one attached camera card: searches the card for the camera's recordings and
// shows them in two grids, the ones not yet in the library ("New Files") and the ones
// already imported. From here the user imports, deletes from the card and exports GPS
// data. The page follows the card through a format and the library through removals.
// Main thread only.
class CameraView : public ContentView
{
    Q_OBJECT
public:
    // Neither the window nor the library is owned.
    CameraView(MainWindow* window, LocalLibrary* library, const Camera& camera);
    ~CameraView() override;

    QString GetViewName() override;
    // The card is formatted, or an import or a GPS export runs.
    bool IsWorkInProgress() const override;
    // Cancels a running GPS export; an import ends with the page.
    void EndWork() override;
    bool IsImportInProgress() const;
    const Camera& GetCamera() const { return _camera; }
    // Starts an import of exactly these media; an empty list does nothing.
    void ImportFiles(const MediaFileList& list);
    // Whole percent of copied over total, halves up; a total of 0 counts as done.
    static int ImportPercent(qint64 copied, qint64 total);

public slots:
    void OnFormatComplete(Camera camera, bool success);
    void OnMediaFileDisappeared(MediaFile media);
    void on_buttonImportSelected_clicked();
    void on_buttonSelectAll_clicked();
    void on_buttonDelete_clicked();
    void on_buttonStopImport_clicked();
    void ClearSelection();
    void OnFilesSelectionChanged();
    void OnExportSensorDataRequested();
    void OnLibraryMediaDeleted(LibraryMediaList media);
    void OnCameraMediaDeleteFinished(MediaFileList deleted, MediaFileList failed);
    void OnFileSearchComplete();
    void OnMediaFilesFound(MediaFileList media);
    void OnMediaFinderFinnished();
    void OnFinishedImport(LibraryImporter::ImportResult result);
    void OnMediaImportStarted(MediaFile media);
    void OnMediaImportFinished(MediaFile media, bool imported);
    void ImportProgress(qint64 copied, qint64 total);
    void CurrentMediaImportProgress(MediaFile media, qint64 copied, qint64 total);
    void SelectAll() override;
    void DeselectAll() override;
    void DeleteSelected() override;

signals:
    void PushContentView(ContentView* view);
    void ImportStarted();
    void ImportFinished();
    void ImportPercentProgress(int percent);
    void Initialized();

private:
    void initUI();
    CameraMediaListView* NewMediaListView();
    void StartMediaFileSearch();
    void UpdateAccordions();
    void UpdateCurrentStackView();
    // Sorts the found media that still have a file into the two grids: the files are looked at
    // on a card-read thread (the card may answer late or not at all), the grids keep what they
    // show until the answer comes, and only the latest look is shown.
    void UpdateListViews();
    void ShowListViews(const MediaFileList& present);
    void UpdateButtons();
    void UpdateMovieImportState(const MediaFile& media, ImportState state, int percent);
    MediaFileList GetSelectedFilesList() const;
    int GetSelectedPhysicalFileCount() const;
    void StartDelete(const MediaFileList& list);
    void Remove(const MediaFileList& list);

    Ui_CameraPresenter* _ui;
    MainWindow* _mainWindow;
    LocalLibrary* _library;
    LibraryImporter* _importer;
    MediaFileList _importedThisRun;
    Camera _camera;
    CameraMediaListView* _newFilesView;
    CameraMediaListView* _importedFilesView;
    MediaFileList _foundFiles;
    SensorDataExporter* _exporter;
    quint64 _listLook = 0;       // the latest look at the found files
    bool _listLookPending = false; // its answer has not come yet
};

} // namespace Varnesk
