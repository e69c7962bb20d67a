/*
 * Shows one kind of local media in a grid and keeps that grid in step with the library. A derived
 * page's constructor sets the empty picture and builds the grid, which starts without rows; media
 * then come in through the library's signals, filtered by IsFileTypeIncluded. Grid signals lead
 * back here to refresh the buttons, delete, export GPS data or drop media whose file has gone.
 * Deleting and exporting are handed to helper objects that report or run on after the call has
 * returned. The grids in _listViews are the source for counts and selection, so no second copy of
 * the selection is kept.
 */
#include "MyLibraryView.h"
#include "ui_MyLibraryView.h"

#include "Accordion.h"
#include "DeleteProgressDialog.h"
#include "FontUtils.h"
#include "LibraryMediaDeleter.h"
#include "LibraryMediaListView.h"
#include "LocalLibrary.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "MyMovieView.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "SensorDataExporter.h"
#include "StoryManager.h"
#include "StoryView.h"
#include "WidgetUtils.h"
#include "WindowServices.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSpacerItem>

namespace Varnesk {

// Leaves the page without a grid: titles and type filter come from pure virtual methods, so the
// derived constructor has to call SetEmptyLibraryContent and CreateAndPopulateViewAndModel itself.
MyLibraryView::MyLibraryView(LocalLibrary* library, MainWindow* window)
    : ContentView(true, nullptr)
    , _ui(new Ui_MyLibraryPresenter)
    , _library(library)
    , _mainWindow(window)
    , _sortType(SORT_BY_DATE)
    , _exporter(nullptr)
{
    // The widgets must exist before the library is connected, since the library slots work on _ui.
    initUI();
    ConnectLocalLibrary();
    _exporter = new SensorDataExporter(WindowServices::WidgetOf(window), this);
    // The window's widget is the connection's context, so the forwarding ends when either that
    // widget or this page is destroyed.
    if (window)
        connect(this, &MyLibraryView::PushContentView, WindowServices::WidgetOf(window),
                [services = WindowServices::Of(window)](ContentView* view) { services->OnPushContentView(view); });
}

MyLibraryView::~MyLibraryView()
{
    // The child views go with the page's widgets after this destructor, and what they signal
    // then (a list view drops its model) must not reach this page's slots.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    // This frees just the struct of pointers; the widgets it points to are children of the page
    // and are destroyed by QWidget.
    delete _ui;
    _ui = nullptr;
}

bool MyLibraryView::IsWorkInProgress() const
{
    // The null test covers the time before the constructor has created the exporter.
    return _exporter && _exporter->IsWorkInProgress();
}

void MyLibraryView::EndWork()
{
    if (_exporter)
        _exporter->Cancel();
}

void MyLibraryView::initUI()
{
    _ui->setupUi(this);
    _ui->buttonSelectAll->setType(OstrelMorvelButton::BT_Secondary);
    _ui->buttonDelete->setType(OstrelMorvelButton::BT_Secondary);
    // Nothing is selected yet; RefreshButtons enables the button once selected rows stand for at
    // least one file.
    _ui->buttonDelete->setEnabled(false);

    _ui->sortByDropDownMenu->setText(tr("Sort by", "STR_FL_CR_006_02_01"));
    QAction* byDate = _ui->sortByDropDownMenu->AddItem(tr("Date", "STR_FL_CR_006_02_02"), QVariant(), true);
    _ui->sortByDropDownMenu->AddItem(tr("Import Date", "STR_FL_CR_006_02_03"), QVariant(), false);
    _ui->sortByDropDownMenu->AddItem(tr("Location", "STR_FL_CR_006_02_05"), QVariant(), false);
    _ui->sortByDropDownMenu->AddItem(tr("Event", "STR_FL_CR_006_02_04"), QVariant(), false);
    _ui->sortByDropDownMenu->hide();
    if (byDate)
        connect(byDate, &QAction::triggered, this, &MyLibraryView::OnSortByDateTriggered);

    _ui->emptyOriginalsDescription->setFont(FontUtils::GetDefaultFont(Font::Light, 14));
    // The page opens on the grid side, even though it has no rows yet. UpdateCurrentStackWidget
    // makes the choice between grid and empty picture later.
    _ui->stackWidget->setCurrentWidget(_ui->myLibraryWidget);
}

// Without a library the page still works as an empty one, but no media reach it. The connections
// have the page as receiver, so Qt drops them when it is destroyed.
void MyLibraryView::ConnectLocalLibrary()
{
    if (!_library)
        return;
    connect(_library, &LocalLibrary::LibraryMediaLoaded, this, &MyLibraryView::OnLibraryMediaLoaded);
    connect(_library, &LocalLibrary::LibraryMediaUpdated, this, &MyLibraryView::OnLibraryMediaUpdated);
    connect(_library, &LocalLibrary::LibraryMediaRemoved, this,
            &MyLibraryView::OnLibraryMediaDeleted);
    connect(_library, &LocalLibrary::LibraryInitialized, this, &MyLibraryView::OnLibraryInitialized);
}

void MyLibraryView::SetEmptyLibraryContent(const QString& picturePath, const QString& text)
{
    _ui->emptyTabImage->setPixmap(QPixmap(picturePath));
    WidgetUtils::SetLabelText(_ui->emptyOriginalsDescription, text, 150);
}

// Empties the scroll area's layout from the front. takeAt hands the item over to the caller, so
// both the widget and its item are deleted here; for a spacer, widget() is null and deleting null
// does nothing.
void MyLibraryView::DeleteViewAndModel()
{
    QLayout* layout = _ui->verticalLayoutScrollAreaLibraryListContent;
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The list must not outlive the layout's content, or the counts and slots would go on visiting
    // grids of the old page.
    _listViews.clear();
}

// Creates a grid without a parent; the caller places it in an accordion. Selection and data
// changes both end in RefreshButtons, and a delete request from the grid takes the same way as the
// Delete button, including the question to the user.
LibraryMediaListView* MyLibraryView::NewMediaListView()
{
    auto* view = new LibraryMediaListView(_mainWindow, nullptr);
    view->setEnablePreview(true);
    view->setStyleSheet("border: 0px;");
    connect(view, &LibraryMediaListView::SelectionChanged, this, &MyLibraryView::OnFilesSelectionChanged);
    connect(view, &LibraryMediaListView::DataChanged, this, &MyLibraryView::OnDataChanged);
    connect(view, &LibraryMediaListView::DeleteRequested, this, &MyLibraryView::on_buttonDelete_clicked);
    connect(view, &LibraryMediaListView::ExportSensorDataRequested, this, &MyLibraryView::OnExportSensorDataRequested);
    connect(view, &LibraryMediaListView::LibraryMediaDisappeared, this, &MyLibraryView::OnLibraryMediaDisappeared);
    // This connection runs the other way: a click on the page's background clears the selection in
    // the grid.
    connect(this, &MyLibraryView::BackgroundClicked, view, &LibraryMediaListView::clearSelection);
    return view;
}

// Rebuilds the page's content from nothing. The new grid has no rows, and media loaded earlier are
// not fetched again here, so a call belongs before the library reports its media.
void MyLibraryView::CreateAndPopulateViewAndModel(SortType sortType)
{
    _sortType = sortType;
    DeleteViewAndModel();
    _ui->contentPageTitle->SetTitle(GetPageTitle());
    _ui->contentPageTitle->SetDescription(GetPageDescription());

    auto* accordion = new Accordion(_ui->scrollAreaLibraryListContents);
    accordion->setHeaderTitle(GetPageTitle());
    _ui->verticalLayoutScrollAreaLibraryListContent->addWidget(accordion);

    LibraryMediaListView* view = NewMediaListView();
    view->Init(LibraryMediaList());
    accordion->setContentWidget(view);
    _listViews.append(view);
    // The accordion has to be told when rows come or go, as its height follows the grid's content.
    // The connections are tied to the model the grid has at this moment.
    connect(view->model(), &QAbstractItemModel::rowsInserted, accordion, &Accordion::RecalculateSize);
    connect(view->model(), &QAbstractItemModel::rowsRemoved, accordion, &Accordion::RecalculateSize);

    // The expanding spacer takes up the spare height, which keeps a short accordion at the top of
    // the page.
    _ui->verticalLayoutScrollAreaLibraryListContent->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

// Counts rows. A row can stand for more than one file, which is why SelectedPhysicalFilesCount
// exists beside SelectedFilesCount.
int MyLibraryView::FilesCount() const
{
    int count = 0;
    for (const LibraryMediaListView* view : _listViews)
        count += view->ItemCount();
    return count;
}

int MyLibraryView::SelectedFilesCount() const
{
    int count = 0;
    for (const LibraryMediaListView* view : _listViews)
        count += view->SelectedCount();
    return count;
}

int MyLibraryView::SelectedPhysicalFilesCount() const
{
    int count = 0;
    for (const LibraryMediaListView* view : _listViews)
        count += view->GetSelectedPhysicalFileCount();
    return count;
}

LibraryMediaList MyLibraryView::GetSelectedLibraryMedia() const
{
    LibraryMediaList selected;
    for (const LibraryMediaListView* view : _listViews)
        selected += view->GetSelected();
    return selected;
}

// Adds media as the library reports them, one call per media. Types of other pages are dropped
// first, so they cost this page no refresh.
void MyLibraryView::OnLibraryMediaLoaded(LibraryMedia media)
{
    const MediaFile file = media.GetMediaFile();
    if (!IsFileTypeIncluded(file.GetType()))
        return;
    // Media of an included type for which IsKV is false get no row, but the buttons and the stack
    // are still brought up to date.
    if (file.IsKV()) {
        for (LibraryMediaListView* view : qAsConst(_listViews))
            view->Add(media);
    }
    RefreshButtons();
    UpdateCurrentStackWidget();
}

void MyLibraryView::OnLibraryMediaUpdated(LibraryMedia media)
{
    const MediaFile file = media.GetMediaFile();
    if (!IsFileTypeIncluded(file.GetType()))
        return;
    for (LibraryMediaListView* view : qAsConst(_listViews))
        view->Update(file);
}

// Takes no account of the type: the whole list goes to the grid, whichever page the media belong
// to.
void MyLibraryView::OnLibraryMediaDeleted(LibraryMediaList media)
{
    for (LibraryMediaListView* view : qAsConst(_listViews))
        view->Remove(media);
    // Forgetting the ID lets the warning be logged again if media with the same ID come back and
    // go missing.
    for (const LibraryMedia& entry : qAsConst(media))
        _unavailableWarned.remove(entry.GetMediaFile().GetFileID());
    UpdateCurrentStackWidget();
}

// A library without media for this page may cause no load signal that passes the filter, so this
// is where such a page changes from the empty grid to its picture.
void MyLibraryView::OnLibraryInitialized()
{
    LOG_TRACE(QString("Local library (%1) initialized.").arg(GetViewName()));
    UpdateCurrentStackWidget();
    emit Initialized();
}

void MyLibraryView::OnSortByDateTriggered()
{
    LOG_ACTION("Sort by date");
}

// Checks from cheap to costly: settings, a configured path, the folder's type and permissions,
// then the directory itself. Any failure counts as not available, which makes
// OnLibraryMediaDisappeared keep its rows.
bool MyLibraryView::IsLibraryFolderAvailable() const
{
    OstrelMorvelSettings* settings = OstrelMorvelSettings::Current();
    if (!settings)
        return false;
    const QString folder = settings->LibraryPath();
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    // On Unix-like systems a folder needs the execute permission before files in it can be
    // reached; without it, present files would look missing.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return false;
    QDir dir(folder);
    return dir.exists() && dir.isReadable();
}

// Decides what a missing file means. Folder away: keep the media. File there after all: keep it
// too. Otherwise the media leave the library, and the row itself goes in OnLibraryMediaDeleted,
// not here.
void MyLibraryView::OnLibraryMediaDisappeared(LibraryMedia media)
{
    const MediaFile file = media.GetMediaFile();
    // With the library's disk away every file looks missing; the rows stay until it is back.
    if (!IsLibraryFolderAvailable()) {
        // The ID stays in the set after the folder has come back, so a later absence of the folder
        // logs nothing more for this media until it is removed from the library.
        if (!_unavailableWarned.contains(file.GetFileID())) {
            _unavailableWarned.insert(file.GetFileID());
            LOG_WARNING("Media file missing while the library folder is not available, kept in the library: "
                        + file.ToString());
        }
        return;
    }
    // The file was looked at beside the window, maybe while the folder was away and before it
    // came back: it is looked at once more before its row goes from the library.
    if (file.Exist()) {
        LOG_TRACE("Media file found again, kept in the library: " + file.ToString());
        return;
    }
    LOG_TRACE("Media file disapeared " + file.ToString());
    if (_library && media.IsValid())
        _library->Remove(media);
}

void MyLibraryView::OnFilesSelectionChanged()
{
    RefreshButtons();
}

void MyLibraryView::OnDataChanged()
{
    RefreshButtons();
}

// Derives both buttons from three sums. With 3 rows, all selected and standing for 7 files, the
// first button reads Deselect All and Delete is enabled and given the count 7.
void MyLibraryView::RefreshButtons()
{
    const int rows = FilesCount();
    const int selected = SelectedFilesCount();
    const int files = SelectedPhysicalFilesCount();
    // The test for rows keeps an empty page, where 0 equals 0, from offering Deselect All.
    if (rows > 0 && rows == selected)
        _ui->buttonSelectAll->setText(tr("Deselect All", "STR_FL_CR_004_03_06"));
    else
        _ui->buttonSelectAll->setText(tr("Select All", "STR_FL_CR_004_03_05"));
    _ui->buttonSelectAll->setEnabled(rows > 0);
    _ui->buttonDelete->setEnabled(files > 0);
    _ui->buttonDelete->setText(MorvelUtils::AppendCount(tr("Delete", "STR_FL_CR_002_01_03"), files));
}

// Shows the grid as soon as one row exists, else the empty picture, and then gives the page the
// keyboard focus.
void MyLibraryView::UpdateCurrentStackWidget()
{
    bool any = false;
    for (const LibraryMediaListView* view : qAsConst(_listViews))
        any = any || view->ItemCount() > 0;
    _ui->stackWidget->setCurrentWidget(any ? _ui->myLibraryWidget : _ui->emptyLibraryWidget);
    setFocus(Qt::OtherFocusReason);
}

void MyLibraryView::on_buttonSelectAll_clicked()
{
    LOG_ACTION(QString("MyLibraryView(%1): button Select all clicked.").arg(GetViewName()));
    // Must use the same comparison as RefreshButtons, so that the click does what the button's
    // text says. A partial selection, such as 2 of 5 rows, is extended to all rows.
    if (FilesCount() == SelectedFilesCount())
        DeselectAll();
    else
        SelectAll();
}

void MyLibraryView::SelectAll()
{
    for (LibraryMediaListView* view : qAsConst(_listViews))
        view->selectAll();
}

void MyLibraryView::DeselectAll()
{
    for (LibraryMediaListView* view : qAsConst(_listViews))
        view->clearSelection();
}

void MyLibraryView::on_buttonDelete_clicked()
{
    LOG_ACTION(QString("MyLibraryView(%1): button Delete clicked.").arg(GetViewName()));
    DeleteSelected();
}

// Asks the user, takes the media out of the active story and then starts a deleter that reports to
// OnLibraryMediaDeleterFinished. The selection is copied before the question, so the answer
// applies to what was selected when it was asked.
void MyLibraryView::DeleteSelected()
{
    const LibraryMediaList selection = GetSelectedLibraryMedia();
    if (selection.isEmpty())
        return;
    // The wording follows files, not rows: one selected row that stands for 5 files gives the
    // plural title with (5).
    const int count = SelectedPhysicalFilesCount();
    QString title;
    QString text;
    if (count == 1) {
        title = tr("DELETE FILE", "STR_FL_CR_006_04_01");
        text = tr("Are you sure you want to delete this file?", "STR_FL_CR_006_04_02");
    } else {
        title = QString("%1 (%2)").arg(tr("DELETE FILES", "STR_FL_CR_006_04_05")).arg(count);
        text = tr("Are you sure you want to delete these files?", "STR_FL_CR_006_04_06");
    }
    bool parentGone = false;
    const int answer = PopUpDialog::ShowDialog(this, title, text, tr("Yes", "STR_FL_CR_006_04_04"),
                                               tr("No", "STR_FL_CR_006_04_03"), parentGone);
    LOG_ACTION(QString("Dialog title: 'Delete Files', response: %1").arg(answer == 1 ? "accepted" : "rejected"));
    // parentGone has to be tested first: if the page was destroyed while the dialog was open,
    // reading _library would touch a dead object.
    if (parentGone || answer != 1 || !_library)
        return;

    // The story lets go of the media before their files are deleted, so it does not refer to files
    // that are about to vanish.
    StoryManager* story = _mainWindow ? WindowServices::Of(_mainWindow)->GetStoryManager() : nullptr;
    if (story)
        story->RemoveLibraryMediaFromActiveStory(selection);
    LibraryMediaDeleter* deleter = _library->CreateDeleter(selection);
    if (!deleter)
        return;
    // The dialog and the Finished connection are set up before Start, so that even a deleter that
    // finishes at once is noticed.
    new DeleteProgressDialog(deleter, this);
    connect(deleter, &LibraryMediaDeleter::Finished, this,
            &MyLibraryView::OnLibraryMediaDeleterFinished);
    // Blocks further selecting and deleting during the run; OnLibraryMediaDeleterFinished enables
    // the widget again.
    _ui->myLibraryWidget->setEnabled(false);
    deleter->Start();
}

// Ends what DeleteSelected began, whatever the result: the editor is reloaded if at least one
// media was deleted, the user is told if at least one failed, and both can happen in the same run.
void MyLibraryView::OnLibraryMediaDeleterFinished(LibraryMediaList deleted, LibraryMediaList failed)
{
    if (!deleted.isEmpty() && _mainWindow) {
        StoryView* story = WindowServices::Of(_mainWindow)->GetStoryView();
        MyMovieView* editor = story ? story->GetMyMovieView() : nullptr;
        if (editor)
            editor->ReloadStory();
    }
    if (!failed.isEmpty()) {
        PopUpDialog::ShowInfo(this, tr("CANNOT DELETE ALL FILES", "STR_FL_CR_006_07_01"),
                              tr("Cannot delete all files because one or more of the selected files is in use.",
                                 "STR_FL_CR_006_07_02"),
                              tr("OK", "STR_FL_CR_006_07_03"));
    }
    // Outside both conditions on purpose: the page has to become usable again even when both lists
    // are empty.
    _ui->myLibraryWidget->setEnabled(true);
}

// Asks for a folder, remembers it and hands the selected media's files to the exporter, whose run
// IsWorkInProgress and EndWork then report and cancel.
void MyLibraryView::OnExportSensorDataRequested()
{
    const LibraryMediaList selection = GetSelectedLibraryMedia();
    if (selection.isEmpty())
        return;
    OstrelMorvelSettings* settings = OstrelMorvelSettings::Current();
    if (!settings)
        return;
    // Starts in the folder of the last export; if none is stored or it is no longer a directory,
    // the library folder is used.
    QString start = settings->GPSExportPath();
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = settings->LibraryPath();

    // The selection was copied above because exec runs its own event loop, in which the library
    // and the grid can change.
    QFileDialog dialog(WindowServices::WidgetOf(_mainWindow), tr("Export GPS Data", "FL_CR_005_11_1"), start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    const int answer = dialog.exec();
    LOG_ACTION(QString("Dialog title: 'Export GPS Data', response: %1").arg(answer == QDialog::Accepted ? "accepted" : "rejected"));
    // The list is tested before first() is called below, which requires a non-empty list.
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString folder = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    settings->SetGPSExportPath(folder);
    MediaFileList files;
    for (const LibraryMedia& media : selection)
        files.append(media.GetMediaFile());
    _exporter->ExportKmlFiles(files, folder);
}

} // namespace Varnesk
