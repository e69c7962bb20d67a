/*
 * Shows what one camera card holds in two grids, split by whether the library already has each
 * media, and lets the user import, delete and export from both selections. A search of the card
 * fills _foundFiles, the list from which the grids are rebuilt after a deletion, a library
 * removal, a format or an import. A rebuild checks the files on a card-read thread and returns to
 * the main thread to sort them. Import, deletion and export run in helper objects, and a non-null
 * _importer marks a running import. The page can be destroyed while a question dialog is open, so
 * callers test parentGone before they touch a member again.
 */
#include "CameraView.h"
#include "ui_CameraView.h"

#include "Accordion.h"
#include "CameraMediaListView.h"
#include "CardReadPool.h"
#include "DCIMMediaFinder.h"
#include "DeleteProgressDialog.h"
#include "DeviceManager.h"
#include "FontUtils.h"
#include "LibraryImporter.h"
#include "LocalLibrary.h"
#include "Logger.h"
#include "MediaFileDeleter.h"
#include "MorvelUtils.h"
#include "PopUpDialog.h"
#include "SensorDataExporter.h"
#include "WidgetUtils.h"
#include "WindowServices.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>

#include <cmath>

namespace Varnesk {

CameraView::CameraView(MainWindow* window, LocalLibrary* library, const Camera& camera)
    : ContentView(true, nullptr)
    , _ui(new Ui_CameraPresenter)
    , _mainWindow(window)
    , _library(library)
    , _importer(nullptr)
    , _camera(camera)
    , _newFilesView(nullptr)
    , _importedFilesView(nullptr)
    , _exporter(nullptr)
{
    initUI();
    // The window's widget is the receiver, so Qt drops this connection when the widget is
    // destroyed and the captured services pointer is not used after that.
    if (window)
        connect(this, &CameraView::PushContentView, WindowServices::WidgetOf(window),
                [services = WindowServices::Of(window)](ContentView* view) { services->OnPushContentView(view); });
    if (library)
        connect(library, &LocalLibrary::LibraryMediaRemoved, this,
                &CameraView::OnLibraryMediaDeleted);
    WindowServices* services = WindowServices::Of(window);
    if (services && services->GetDeviceManager())
        connect(services->GetDeviceManager(), &DeviceManager::CameraFormatted, this,
                &CameraView::OnFormatComplete);
    StartMediaFileSearch();
    // Until this line _exporter is null, which is why IsWorkInProgress and EndWork test it first.
    _exporter = new SensorDataExporter(WindowServices::WidgetOf(window), this);
}

CameraView::~CameraView()
{
    // The child views go with the page's widgets after this destructor, and what they signal
    // then (a list view drops its model) must not reach this page's slots.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    // The importer is deleted from the event loop, when this page can no longer receive Finished.
    // The count that ImportFiles took with EnableImport(false) must therefore be given back here,
    // or File > Import would stay one count short.
    if (_importer) {
        // Its destruction cancels the copy and waits for the worker.
        _importer->deleteLater();
        _importer = nullptr;
        if (_mainWindow)
            WindowServices::Of(_mainWindow)->EnableImport(true);
    }
    delete _ui;
    _ui = nullptr;
}

QString CameraView::GetViewName()
{
    return "Camera";
}

bool CameraView::IsWorkInProgress() const
{
    DeviceManager* devices = _mainWindow ? WindowServices::Of(_mainWindow)->GetDeviceManager() : nullptr;
    return (devices && devices->IsCameraFormatting(_camera)) || _importer != nullptr
           || (_exporter && _exporter->IsWorkInProgress());
}

void CameraView::EndWork()
{
    if (_exporter)
        _exporter->Cancel();
}

bool CameraView::IsImportInProgress() const
{
    return _importer != nullptr;
}

// Builds the page in its starting state: both accordions hidden, the search animation running and
// the Stop button hidden. It must run before the search starts, because the search's slots use the
// grids without a null check.
void CameraView::initUI()
{
    // The generated setupUi connects the on_<object>_clicked slots by object name, so no connect
    // for the buttons appears in this class. Renaming a button or its slot on one side alone
    // breaks the link without a build error.
    _ui->setupUi(this);
    _ui->buttonStopImport->hide();
    _ui->accordionFileList->setHeaderTitle(tr("New Files", "STR_FL_CR_002_01_04"));
    _ui->accordionAlreadyImportedList->setHeaderTitle(tr("Already Imported", "STR_FL_CR_002_01_05"));
    _ui->buttonSelectAll->setType(OstrelMorvelButton::BT_Secondary);
    _ui->buttonDelete->setType(OstrelMorvelButton::BT_Secondary);
    _ui->buttonImportSelected->setType(OstrelMorvelButton::BT_Primary);
    _ui->buttonStopImport->setType(OstrelMorvelButton::BT_Primary);
    _ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _ui->serachingForFilesLabel->StartLoop();

    _newFilesView = NewMediaListView();
    _newFilesView->setObjectName("newFilesView");
    _ui->accordionFileList->setContentWidget(_newFilesView);
    _ui->accordionFileList->hide();
    _importedFilesView = NewMediaListView();
    _importedFilesView->setObjectName("importedFilesView");
    _ui->accordionAlreadyImportedList->setContentWidget(_importedFilesView);
    _ui->accordionAlreadyImportedList->hide();

    _ui->emptySDCardDescription->setFont(FontUtils::GetDefaultFont(Font::Light, 14));
    WidgetUtils::SetLabelText(_ui->emptySDCardDescription,
                              tr("We can't find any videos or photos on your memory card. \nWhy don't you take "
                                 "your Korvane Ostrel camera on an adventure?",
                                 "STR_FL_CR_002_09_01"),
                              150);
    // The volume name comes from the card: shown as it is, never as markup.
    _ui->contentPageTitle->SetTitle(_camera.getDisplayName());
    _ui->contentPageTitle->SetDescription(tr("Select videos and photos to import", "STR_FL_CR_002_01_06"));
    _ui->stackedWidget->setCurrentWidget(_ui->cameraViewWidget);
    // Both grids must exist by now, since UpdateButtons reads their item counts and selections.
    UpdateButtons();
}

// Makes one grid and wires it in the same way for both lists, so the slots work on the combined
// selection and do not ask which grid sent the signal.
CameraMediaListView* CameraView::NewMediaListView()
{
    auto* view = new CameraMediaListView(_mainWindow, nullptr);
    view->setEnablePreview(true);
    connect(view, &CameraMediaListView::SelectionChanged, this, &CameraView::OnFilesSelectionChanged);
    // A change of the rows goes to the same slot as a change of the selection, because the Select
    // All text depends on both numbers.
    connect(view, &CameraMediaListView::DataChanged, this, &CameraView::OnFilesSelectionChanged);
    connect(view, &CameraMediaListView::DeleteRequested, this, &CameraView::on_buttonDelete_clicked);
    connect(view, &CameraMediaListView::ExportSensorDataRequested, this, &CameraView::OnExportSensorDataRequested);
    connect(view, &CameraMediaListView::MediaFileDisappeared, this, &CameraView::OnMediaFileDisappeared);
    connect(this, &CameraView::BackgroundClicked, view, &CameraMediaListView::clearSelection);
    return view;
}

// ---- Card search ----

void CameraView::StartMediaFileSearch()
{
    // Results are appended batch by batch, so the list must be empty before a new search; after a
    // format it would otherwise still hold the media from before.
    _foundFiles.clear();
    auto* finder = new DCIMMediaFinder(this);
    connect(finder, &DCIMMediaFinder::FileSearchComplete, this, &CameraView::OnFileSearchComplete);
    connect(finder, &DCIMMediaFinder::MediaFilesFound, this, &CameraView::OnMediaFilesFound);
    connect(finder, &DCIMMediaFinder::Finished, this, &CameraView::OnMediaFinderFinnished);
    finder->Start(_camera.getVolumePath());
}

void CameraView::OnFileSearchComplete()
{
    _ui->serachingForFilesLabel->Stop();
    _ui->serachingForFilesLabel->hide();
}

// Takes one batch from the search. Supported media go into _foundFiles and, when no rebuild is
// pending, straight into the matching grid, so the page fills while the search goes on.
void CameraView::OnMediaFilesFound(MediaFileList media)
{
    for (const MediaFile& file : qAsConst(media)) {
        if (!file.IsKV()) {
            LOG_WARNING("File is not supported media file. Skipping file(s): " + file.ToString());
            continue;
        }
        _foundFiles.append(file);
        // A look at the files under way would show the grids without this one: it is looked
        // at again with the rest.
        if (_listLookPending)
            continue;
        if (_library && _library->IsImported(file))
            _importedFilesView->Add(file);
        else
            _newFilesView->Add(file);
    }
    // Starting a new look raises _listLook, so the answer of the older one, which lacks this
    // batch, is dropped. One call after the loop covers the whole batch.
    if (_listLookPending)
        UpdateListViews();
    UpdateAccordions();
}

// The choice between the grids and the empty-card page is made here and after a rebuild, not per
// batch, so the empty page does not flash up before the first result.
void CameraView::OnMediaFinderFinnished()
{
    LOG_TRACE("Camera view initialize complete.");
    UpdateCurrentStackView();
    UpdateAccordions();
    emit Initialized();
}

// ---- Shared steps ----

void CameraView::UpdateAccordions()
{
    // The New Files accordion also stands when both grids are empty, so one of the two is visible
    // in every case. With 0 new and 3 imported only the second shows, with 2 and 0 only the first,
    // with 2 and 3 both.
    const int n = _newFilesView->ItemCount();
    const int m = _importedFilesView->ItemCount();
    _ui->accordionFileList->setVisible(n > 0 || m == 0);
    _ui->accordionAlreadyImportedList->setVisible(m > 0);
    UpdateButtons();
}

void CameraView::UpdateCurrentStackView()
{
    const bool empty = _newFilesView->ItemCount() == 0 && _importedFilesView->ItemCount() == 0;
    _ui->stackedWidget->setCurrentWidget(empty ? _ui->emptyCameraViewWidget : _ui->cameraViewWidget);
    setFocus(Qt::OtherFocusReason);
}

void CameraView::UpdateListViews()
{
    // The worker gets its own copy of the list, since the main thread may change _foundFiles while
    // the files are being checked.
    const MediaFileList found = _foundFiles;
    // Numbers the looks so that a late answer can be recognised. If look 4 is still running when
    // look 5 starts, _listLook is 5, the answer carrying 4 is ignored and the pending flag stays
    // set until 5 arrives.
    const quint64 look = ++_listLook;
    _listLookPending = true;
    // The worker may outlast the page. It just carries this pointer along; the test and the use of
    // it happen on the main thread, where the page is destroyed.
    QPointer<CameraView> self(this);
    CardReadPool()->start([self, found, look]() {
        MediaFileList present;
        for (const MediaFile& file : found) {
            if (file.Exist())
                present.append(file);
        }
        // Posted to the application object and not to the page, which may be gone by now. The
        // queued call runs in the application's thread, where widgets may be touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, present, look]() {
                if (self && look == self->_listLook)
                    self->ShowListViews(present);
            },
            Qt::QueuedConnection);
    });
}

void CameraView::ShowListViews(const MediaFileList& present)
{
    // Cleared first: from here on, new batches can go straight into the grids again. The library
    // is asked now and not in the worker, so the split reflects its state at the time of showing.
    _listLookPending = false;
    MediaFileList fresh;
    MediaFileList imported;
    for (const MediaFile& file : present) {
        if (_library && _library->IsImported(file))
            imported.append(file);
        else
            fresh.append(file);
    }
    _newFilesView->InitFound(fresh);
    _importedFilesView->InitFound(imported);
    UpdateAccordions();
    UpdateCurrentStackView();
}

// Passes an import state to the grid that holds the media. Media in neither grid, for example
// after a rebuild dropped them, are ignored.
void CameraView::UpdateMovieImportState(const MediaFile& media, ImportState state, int percent)
{
    if (_newFilesView->Contains(media))
        _newFilesView->UpdateImportState(media, state, percent);
    else if (_importedFilesView->Contains(media))
        _importedFilesView->UpdateImportState(media, state, percent);
}

// ---- Buttons ----

int CameraView::GetSelectedPhysicalFileCount() const
{
    // Counts physical files for the button texts and the delete question. The checks for an empty
    // selection and for Select All go by the selected media instead.
    return _newFilesView->GetSelectedPhysicalFileCount() + _importedFilesView->GetSelectedPhysicalFileCount();
}

// Select All depends on the New Files grid alone, because that is the grid it selects; Delete and
// Import work on the selection of either grid.
void CameraView::UpdateButtons()
{
    _ui->buttonSelectAll->setEnabled(_newFilesView->ItemCount() > 0);
    const bool selected = !_newFilesView->GetSelected().isEmpty() || !_importedFilesView->GetSelected().isEmpty();
    _ui->buttonDelete->setEnabled(selected);
    _ui->buttonImportSelected->setEnabled(selected);
}

void CameraView::OnFilesSelectionChanged()
{
    const int count = GetSelectedPhysicalFileCount();
    _ui->buttonImportSelected->setText(MorvelUtils::AppendCount(tr("Import", "STR_FL_CR_002_01_02"), count));
    const int rows = _newFilesView->ItemCount();
    // Without the test for rows an empty grid would match 0 with 0 and offer Deselect All. The
    // click handler of the button uses the same condition, and the two must stay alike for the
    // text to match the action.
    if (rows > 0 && _newFilesView->GetSelected().size() == rows)
        _ui->buttonSelectAll->setText(tr("Deselect All", "STR_FL_CR_004_03_06"));
    else
        _ui->buttonSelectAll->setText(tr("Select All", "STR_FL_CR_004_03_05"));
    _ui->buttonDelete->setText(MorvelUtils::AppendCount(tr("Delete", "STR_FL_CR_002_01_03"), count));
    UpdateButtons();
}

// ---- Selection ----

void CameraView::on_buttonSelectAll_clicked()
{
    LOG_ACTION("Select all button clicked.");
    const int rows = _newFilesView->ItemCount();
    if (rows > 0 && _newFilesView->GetSelected().size() == rows)
        DeselectAll();
    else
        SelectAll();
}

void CameraView::SelectAll()
{
    LOG_TRACE("Select all");
    _newFilesView->selectAll();
}

void CameraView::DeselectAll()
{
    LOG_TRACE("Deselect all");
    _newFilesView->clearSelection();
}

// Clears both grids, unlike DeselectAll, which leaves the selection among the imported files
// alone.
void CameraView::ClearSelection()
{
    _newFilesView->clearSelection();
    _importedFilesView->clearSelection();
}

MediaFileList CameraView::GetSelectedFilesList() const
{
    return _newFilesView->GetSelected() + _importedFilesView->GetSelected();
}

// ---- Deleting from the card ----

void CameraView::on_buttonDelete_clicked()
{
    LOG_ACTION("Button Delete clicked.");
    DeleteSelected();
}

void CameraView::DeleteSelected()
{
    // Taken before the question is shown, so exactly the media the user was asked about are
    // deleted, even if the grids change while the dialog is open.
    const MediaFileList selection = GetSelectedFilesList();
    if (selection.isEmpty())
        return;
    const int count = GetSelectedPhysicalFileCount();
    QString title;
    QString text;
    if (count == 1) {
        title = tr("DELETE FILE", "STR_FL_CR_002_03_01");
        text = tr("Are you sure you want to delete this file from your memory card?", "STR_FL_CR_002_03_02");
    } else {
        // For three files the title reads "DELETE FILES (3)".
        title = QString("%1 (%2)").arg(tr("DELETE FILES", "STR_FL_CR_002_03_05")).arg(count);
        text = tr("Are you sure you want to delete these files from your memory card?", "STR_FL_CR_002_03_06");
    }
    bool parentGone = false;
    const int answer = PopUpDialog::ShowDialog(this, title, text, tr("Yes", "STR_FL_CR_002_03_04"),
                                               tr("No", "STR_FL_CR_002_03_03"), parentGone);
    if (parentGone)
        return;
    LOG_ACTION(QString("Dialog title: 'Delete Files', response: %1").arg(answer == 1 ? "accepted" : "rejected"));
    if (answer != 1)
        return;
    LOG_ACTION("Delete selected files accepted.");
    StartDelete(selection);
    ClearSelection();
}

// Deletes the media in the background of a progress dialog. The page's content is disabled
// meanwhile and enabled again in OnCameraMediaDeleteFinished, so that slot has to run for the page
// to become usable.
void CameraView::StartDelete(const MediaFileList& list)
{
    auto* deleter = new MediaFileDeleter(list, this);
    new DeleteProgressDialog(deleter, this);
    _ui->cameraViewWidget->setEnabled(false);
    connect(deleter, &MediaFileDeleter::Finished, this,
            &CameraView::OnCameraMediaDeleteFinished);
    // Started last, so that the dialog and the Finished connection are in place before the first
    // signal.
    deleter->Start();
}

void CameraView::OnCameraMediaDeleteFinished(MediaFileList deleted, MediaFileList failed)
{
    // Media that were deleted leave the page even when others failed; the failed ones stay in
    // _foundFiles and so remain in the grids as long as their files exist.
    Remove(deleted);
    if (!failed.isEmpty()) {
        PopUpDialog::ShowInfo(this, tr("CANNOT DELETE ALL FILES", "STR_FL_CR_006_07_01"),
                              tr("Cannot delete all files because one or more of the selected files is in use.",
                                 "STR_FL_CR_006_07_02"),
                              tr("OK", "STR_FL_CR_006_07_03"));
    }
    _ui->cameraViewWidget->setEnabled(true);
}

void CameraView::Remove(const MediaFileList& list)
{
    // Taking the media out of the list, and not just out of a grid, keeps them from coming back
    // with a later rebuild.
    for (const MediaFile& file : list)
        _foundFiles.removeAll(file);
    UpdateListViews();
}

void CameraView::OnMediaFileDisappeared(MediaFile media)
{
    Remove(MediaFileList() << media);
}

// ---- GPS export ----

void CameraView::OnExportSensorDataRequested()
{
    const MediaFileList selection = GetSelectedFilesList();
    if (selection.isEmpty())
        return;
    QPointer<CameraView> self(this);
    // The parent is the window and not the page: a page destroyed during exec would delete its
    // child dialog, which lives on the stack here.
    QFileDialog dialog(WindowServices::WidgetOf(_mainWindow), tr("Export GPS Data", "FL_CR_005_11_1"), QString());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    const int answer = dialog.exec();
    // The card may have gone while the dialog was open, and its page with it.
    if (!self)
        return;
    LOG_ACTION(QString("Dialog title: 'Export GPS Data', response: %1")
                   .arg(answer == QDialog::Accepted ? "accepted" : "rejected"));
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    _exporter->ExportKmlFiles(selection, QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
}

// ---- Reactions to the outside ----

void CameraView::OnLibraryMediaDeleted(LibraryMediaList)
{
    // The removed media are not looked up one by one. All found files are sorted again, and those
    // the library no longer has move to New Files.
    UpdateListViews();
}

void CameraView::OnFormatComplete(Camera camera, bool success)
{
    // The signal comes for any camera of the device manager, so other cards and failed formats are
    // filtered out here.
    if (camera != _camera || !success)
        return;
    LOG_TRACE("Camera formated. Updating camera view for: " + _camera.getVolumePath());
    _ui->contentPageTitle->SetTitle(_camera.getDisplayName());
    // The search has to be started first because it empties _foundFiles; the rebuild then clears
    // the old rows from the grids. Batches that arrive while that look is pending start a newer
    // one.
    StartMediaFileSearch();
    UpdateListViews();
}

// ---- Import ----

void CameraView::on_buttonImportSelected_clicked()
{
    LOG_ACTION("Import selected files clicked.");
    // Splits the selection in one pass: supported leaves out corrupt media, and fresh is the part
    // of supported that the library does not have. Of 5 selected with 1 corrupt and 2 already
    // imported, supported holds 4 and fresh 2.
    const MediaFileList selection = GetSelectedFilesList();
    MediaFileList supported;
    MediaFileList fresh;
    bool unsupported = false;
    for (const MediaFile& file : selection) {
        if (file.IsCorrupt()) {
            unsupported = true;
            continue;
        }
        supported.append(file);
        if (!_library || !_library->IsImported(file))
            fresh.append(file);
    }

    bool parentGone = false;
    if (unsupported) {
        const int answer = PopUpDialog::ShowDialog(
            this, tr("Files Not Supported", "STR_FL_CR_002_04_01"),
            tr("You can only import videos into your library that were recorded using a Korvane camera. Photos and "
               "other videos are not supported.",
               "STR_FL_CR_002_04_02"),
            tr("Import Supported Files", "STR_FL_CR_002_04_04"), tr("Cancel", "STR_FL_CR_002_04_03"), parentGone);
        if (parentGone)
            return;
        LOG_ACTION(QString("Dialog title: 'Files Not Supported', response: %1")
                       .arg(answer == 1 ? "accepted" : "rejected"));
        if (answer != 1)
            return;
    }
    if (supported.isEmpty())
        return;

    MediaFileList chosen = supported;
    // Fewer fresh than supported media means that duplicates are among them. In the example of 4
    // and 2, answer 1 imports all 4 and otherwise the 2 new ones go ahead. With no fresh media the
    // choice is all or nothing, and an empty list makes ImportFiles return at once.
    if (fresh.size() < supported.size()) {
        int answer = 0;
        if (fresh.isEmpty()) {
            answer = PopUpDialog::ShowDialog(
                this, tr("Import Duplicates", "STR_FL_CR_002_05_05"),
                tr("You\u2019ve selected files that are already in your video library. Are you sure you want to "
                   "import the files again?",
                   "STR_FL_CR_002_05_06"),
                tr("Import", "STR_FL_CR_002_05_08"), tr("Cancel", "STR_FL_CR_002_05_07"), parentGone);
            chosen = answer == 1 ? supported : MediaFileList();
        } else {
            answer = PopUpDialog::ShowDialog(
                this, tr("Import Duplicates", "STR_FL_CR_002_05_01"),
                tr("You've selected files that are already in your video library. Do you want to import only new "
                   "files or all the files?",
                   "STR_FL_CR_002_05_02"),
                tr("Import All Files", "STR_FL_CR_002_05_04"), tr("Import New Files", "STR_FL_CR_002_05_03"),
                parentGone);
            chosen = answer == 1 ? supported : fresh;
        }
        if (parentGone)
            return;
        LOG_ACTION(QString("Dialog title: 'Import Duplicates', response: %1").arg(answer == 1 ? "accepted" : "rejected"));
    }
    _importedThisRun.clear();
    ImportFiles(chosen);
}

void CameraView::ImportFiles(const MediaFileList& list)
{
    // One import at a time: _importer stays set until OnFinishedImport, so a second call in
    // between does nothing.
    if (list.isEmpty() || !_library || _importer)
        return;
    for (const MediaFile& file : list)
        UpdateMovieImportState(file, ISQueued, 0);
    _importer = _library->CreateImporter(_camera.GetSerialNumber());
    if (!_importer)
        return;
    connect(_importer, &LibraryImporter::Finished, this,
            &CameraView::OnFinishedImport);
    // Queued, so the message box opens from the event loop and does not hold up the importer
    // inside its own signal.
    if (_mainWindow)
        connect(_importer, &LibraryImporter::ShowInfoMessage, WindowServices::WidgetOf(_mainWindow),
                [services = WindowServices::Of(_mainWindow)](const QString& title, const QString& text) {
                    services->OnShowInfoMessage(title, text);
                }, Qt::QueuedConnection);
    connect(_importer, &LibraryImporter::MediaImportStarted, this, &CameraView::OnMediaImportStarted);
    connect(_importer, &LibraryImporter::MediaImportFinished, this, &CameraView::OnMediaImportFinished);
    connect(_importer, &LibraryImporter::TotalImportProgress, this, &CameraView::ImportProgress);
    connect(_importer, &LibraryImporter::CurrentMediaImportProgress, this,
            &CameraView::CurrentMediaImportProgress);
    _importer->Import(list);
    _ui->buttonSelectAll->hide();
    _ui->buttonImportSelected->hide();
    _ui->buttonDelete->hide();
    _ui->buttonStopImport->show();
    emit ImportStarted();
    // Takes one count from File > Import. OnFinishedImport gives it back, or the destructor if the
    // page goes first; each import must have exactly one of the two.
    if (_mainWindow)
        WindowServices::Of(_mainWindow)->EnableImport(false);
}

int CameraView::ImportPercent(qint64 copied, qint64 total)
{
    // Also keeps the division below from a zero total.
    if (total <= 0)
        return 100;
    // Adding 0.5 before floor rounds halves up: 1 of 8 is 12.5 and gives 13. 199 of 200 is 99.5
    // and gives 100, so 100 can appear before the last byte is copied. Working in double keeps
    // copied * 100 from overflowing.
    return static_cast<int>(std::floor(double(copied) * 100.0 / double(total) + 0.5));
}

void CameraView::OnMediaImportStarted(MediaFile media)
{
    UpdateMovieImportState(media, ISImporting, 0);
}

void CameraView::CurrentMediaImportProgress(MediaFile media, qint64 copied, qint64 total)
{
    UpdateMovieImportState(media, ISImporting, ImportPercent(copied, total));
}

void CameraView::ImportProgress(qint64 copied, qint64 total)
{
    emit ImportPercentProgress(ImportPercent(copied, total));
}

void CameraView::OnMediaImportFinished(MediaFile media, bool imported)
{
    // Just the media that really arrived are remembered, so the offer to delete the originals at
    // the end leaves out those whose import failed.
    UpdateMovieImportState(media, imported ? ISImported : ISNotImported, 0);
    if (imported)
        _importedThisRun.append(media);
}

void CameraView::on_buttonStopImport_clicked()
{
    LOG_ACTION("Button Stop import clicked.");
    if (!_importer)
        return;
    // The import can end while the question is open, since the dialog lets events run. The guarded
    // pointer turns null if the importer is deleted meanwhile.
    QPointer<LibraryImporter> importer(_importer);
    importer->Pause();
    bool parentGone = false;
    const int answer = PopUpDialog::ShowDialog(
        this, tr("Stop Import", "STR_FL_CR_002_06_01"),
        tr("You are currently importing files from your memory card into your video library. Are you sure you "
           "want to stop?",
           "STR_FL_CR_002_06_02"),
        tr("Yes", "STR_FL_CR_002_06_04"), tr("No", "STR_FL_CR_002_06_03"), parentGone);
    if (parentGone)
        return;
    LOG_ACTION(QString("Dialog title: 'Stop Import', response: %1").arg(answer == 1 ? "accepted" : "rejected"));
    // An answer counts for the importer that was paused. If that one has finished, or another has
    // taken its place, there is nothing left to cancel or resume.
    if (!importer || importer != _importer)
        return;
    if (answer == 1) {
        LOG_ACTION("Stop import accepted. ");
        importer->Cancel();
    } else {
        LOG_ACTION("Stop import not accepted.");
        importer->Resume();
    }
}

void CameraView::OnFinishedImport(LibraryImporter::ImportResult result)
{
    LOG_TRACE("Import finished.");
    if (_mainWindow)
        WindowServices::Of(_mainWindow)->EnableImport(true);
    if (_importer) {
        // Deferred, because this slot runs on the importer's own signal and the object must
        // outlive that call. The member is cleared at once, so IsImportInProgress is already false
        // when ImportFinished is emitted.
        _importer->deleteLater();
        _importer = nullptr;
    }
    emit ImportFinished();
    // The import is over before the question comes: the page behind it shows it so.
    _ui->buttonSelectAll->show();
    _ui->buttonImportSelected->show();
    _ui->buttonDelete->show();
    _ui->buttonStopImport->hide();
    // The originals are offered for deletion just after a successful import; any other result goes
    // straight to the rebuild.
    if (result == LibraryImporter::ImportSucceeded) {
        bool parentGone = false;
        bool deleteClicked = false;
        const int answer = PopUpDialog::ShowDialog(
            this, tr("Import Complete", "STR_FL_CR_002_07_01"),
            tr("Your files have been imported. Do you want to keep the original files on your memory card?",
               "STR_FL_CR_002_07_02"),
            tr("Keep", "STR_FL_CR_002_07_04"), tr("Delete", "STR_FL_CR_002_07_03"), parentGone,
            PopUpDialog::DI_None, &deleteClicked);
        if (parentGone)
            return;
        LOG_ACTION(QString("Dialog title: 'Import Complete', response: %1").arg(answer == 1 ? "accepted" : "rejected"));
        // Only the Delete button itself removes the originals; Escape or closing keeps them.
        if (answer != 1 && deleteClicked && !_importedThisRun.isEmpty())
            StartDelete(_importedThisRun);
    }
    // Media imported in this run now count as in the library, so the rebuild moves them to Already
    // Imported. If a deletion was started above, its end triggers another rebuild without the
    // deleted files.
    UpdateListViews();
    ClearSelection();
    UpdateButtons();
}

} // namespace Varnesk
