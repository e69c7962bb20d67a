#pragma once

#include "ContentView.h"
#include "LibraryMedia.h"
#include "MediaFileType.h"

#include <QList>
#include <QSet>
#include <QString>

class Ui_MyLibraryPresenter;

namespace Varnesk {

class LibraryMediaListView;
class LocalLibrary;
class MainWindow;
class SensorDataExporter;

// A page of the local library: one accordion holding one thumbnail grid of the media types
// the page includes, newest import first, following the library live. The user selects
// media, deletes them with their files and exports their GPS data; an empty page shows a
// picture and a text instead. Main thread only.
class MyLibraryView : public ContentView
{
    Q_OBJECT
public:
    // The one order the pages know.
    enum SortType { SORT_BY_DATE = 0 };

    // Neither service is owned.
    MyLibraryView(LocalLibrary* library, MainWindow* window);
    ~MyLibraryView() override;

    // A GPS export runs.
    bool IsWorkInProgress() const override;
    // Cancels a running GPS export.
    void EndWork() override;

    virtual bool IsFileTypeIncluded(MediaFileType type) const = 0;
    virtual QString GetPageTitle() const = 0;
    virtual QString GetPageDescription() const = 0;

    // Summed over the page's grids.
    int FilesCount() const;
    int SelectedFilesCount() const;
    int SelectedPhysicalFilesCount() const;
    LibraryMediaList GetSelectedLibraryMedia() const;

public slots:
    void on_buttonDelete_clicked();
    void on_buttonSelectAll_clicked();
    void OnLibraryMediaLoaded(LibraryMedia media);
    void OnLibraryMediaUpdated(LibraryMedia media);
    void OnLibraryMediaDeleted(LibraryMediaList media);
    void OnLibraryMediaDeleterFinished(LibraryMediaList deleted, LibraryMediaList failed);
    void OnLibraryInitialized();
    void OnSortByDateTriggered();
    void OnLibraryMediaDisappeared(LibraryMedia media);
    void OnFilesSelectionChanged();
    void OnDataChanged();
    void OnExportSensorDataRequested();
    void DeleteSelected() override;
    void SelectAll() override;
    void DeselectAll() override;

signals:
    void Initialized();
    void PushContentView(ContentView* view);

protected:
    // The concrete page's picture and text for an empty library, then its grid.
    void SetEmptyLibraryContent(const QString& picturePath, const QString& text);
    void CreateAndPopulateViewAndModel(SortType sortType);

    Ui_MyLibraryPresenter* _ui;
    LocalLibrary* _library;
    MainWindow* _mainWindow;
    SortType _sortType;
    SensorDataExporter* _exporter;

private:
    void initUI();
    void ConnectLocalLibrary();
    void DeleteViewAndModel();
    LibraryMediaListView* NewMediaListView();
    void RefreshButtons();
    void UpdateCurrentStackWidget();
    // True when the library folder is there and can be read: missing files then mean
    // the files are gone, not that the folder's disk is away.
    bool IsLibraryFolderAvailable() const;

    QList<LibraryMediaListView*> _listViews;
    // Media whose files were found missing while the library folder was away: warned once.
    QSet<QString> _unavailableWarned;
};

} // namespace Varnesk
