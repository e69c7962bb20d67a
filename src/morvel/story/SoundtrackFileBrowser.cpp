/*
 * Lists one folder at a time and reports the music file selected in it. Two folders make up the
 * state: _currentDir is what the list shows, and _rootDir is the point that the Back button is
 * measured against. Navigation first changes these and then calls Refresh, which rebuilds the
 * list, the folder name and the Back button from them. Each row carries its absolute path, which
 * selection and folder entry read back and check against the disk. Selecting a file disables the
 * whole browser and emits MusicFileSelected, and the receiver has to enable it again.
 */
#include "SoundtrackFileBrowser.h"

#include "ui_SoundtrackFileBrowser.h"

#include "FontUtils.h"
#include "Logger.h"
#include "OstrelMorvelSettings.h"
#include "WidgetUtils.h"

#include <QFileDialog>
#include <QIcon>
#include <QListWidgetItem>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyleOption>

namespace Varnesk {

namespace {
constexpr int KListPoints = 12;
constexpr int KFolderNamePoints = 14;
const char KMusicFilter[] = "*.mp3";
const char KItunesFolder[] = "iTunes";
} // namespace

SoundtrackFileBrowser::SoundtrackFileBrowser(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_SoundtrackFileBrowser)
{
    ui->setupUi(this);
    ui->backButton->setProperty("darkToolTip", true);
    ui->browseButton->setProperty("darkToolTip", true);
    ui->fileList->setAttribute(Qt::WA_MacShowFocusRect, false);
    ui->fileList->setFont(FontUtils::GetDefaultFont(Font::Bold, KListPoints));
    ui->folderName->setFont(FontUtils::GetDefaultFont(Font::Bold, KFolderNamePoints));
    // Folder names come from the disk: never markup.
    ui->folderName->setTextFormat(Qt::PlainText);

    _rootDir = StartFolder();
    _currentDir = _rootDir;
    Refresh();

    // The two keys differ in reach: Return works while the window is active, wherever the focus is
    // in it, but Backspace just while the list itself has the focus, so it still deletes text in
    // other fields.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), ui->fileList, nullptr, nullptr, Qt::WindowShortcut);
    connect(enter, &QShortcut::activated, this, &SoundtrackFileBrowser::EnterSelectedFolder);
    auto* up = new QShortcut(QKeySequence(Qt::Key_Backspace), ui->fileList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(up, &QShortcut::activated, this, &SoundtrackFileBrowser::CdUp);
}

SoundtrackFileBrowser::~SoundtrackFileBrowser()
{
    delete ui;
}

QDir SoundtrackFileBrowser::GetDefaultMusicDir()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    QDir musicDir(music);
    // QDir takes an empty path as the working directory, which exists, so an unknown music
    // location has to be ruled out by the string itself.
    if (!music.isEmpty() && musicDir.exists()) {
        // exists() is also true for a plain file of that name; isDir() makes sure there is a
        // folder to list.
        if (musicDir.exists(KItunesFolder) && QFileInfo(musicDir.filePath(KItunesFolder)).isDir())
            return QDir(musicDir.filePath(KItunesFolder));
        return musicDir;
    }
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return QDir(desktop);
    return QDir::home();
}

QDir SoundtrackFileBrowser::StartFolder()
{
    QString stored;
    // Without a settings object the stored path stays empty and the default folder is used.
    if (OstrelMorvelSettings* settings = OstrelMorvelSettings::Current())
        stored = settings->GetStoriesMusicDirectory();
    // A stored folder is used as it is, even when it has gone since.
    return stored.isEmpty() ? GetDefaultMusicDir() : QDir(stored);
}

void SoundtrackFileBrowser::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The music folder may have been made (or removed) since the browser was built: each
    // opening looks for the start folder again, and starts there when it has changed.
    const QDir start = StartFolder();
    // With the same start folder, the user's place in the sub-folders and the selection survive
    // hiding and showing. Browse gives one folder to both the settings and _rootDir, so that the
    // two agree here.
    if (start.absolutePath() == _rootDir.absolutePath())
        return;
    _rootDir = start;
    _currentDir = _rootDir;
    Refresh();
}

QString SoundtrackFileBrowser::GetSelectedFile() const
{
    const QList<QListWidgetItem*> selected = ui->fileList->selectedItems();
    if (selected.isEmpty())
        return QString();
    return selected.first()->data(Qt::UserRole).toString();
}

// The disk is asked at each call, so a selected folder, or a file deleted since it was listed,
// gives an empty string.
QString SoundtrackFileBrowser::GetSelectedMusic() const
{
    const QString path = GetSelectedFile();
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

void SoundtrackFileBrowser::UnSelect()
{
    ui->fileList->clearSelection();
    // Clearing the selection reaches on_fileList_itemSelectionChanged at most, which stays silent
    // when no music is selected, so the empty path is sent from here.
    emit MusicFileSelected(QString());
}

void SoundtrackFileBrowser::EnterSelectedFolder()
{
    const QString path = GetSelectedFile();
    if (!path.isEmpty())
        CdDir(path);
}

void SoundtrackFileBrowser::CdUp()
{
    // Unlike Back, the key climbs above the root folder too.
    if (_currentDir.cdUp())
        Refresh();
}

void SoundtrackFileBrowser::on_fileList_doubleClicked(const QModelIndex&)
{
    EnterSelectedFolder();
}

void SoundtrackFileBrowser::on_browseButton_clicked()
{
    LOG_ACTION("SoundtrackFileBrowser: Browse button clicked.");
    // exec() runs a nested event loop in which this browser may be deleted too, so self is tested
    // below before any member is touched.
    QPointer<SoundtrackFileBrowser> self(this);
    // On the heap and guarded: the window that owns it may go while it runs.
    QPointer<QFileDialog> dialog =
        new QFileDialog(WidgetUtils::GetTopWidget(this), QString(), _currentDir.absolutePath());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setModal(true);
    const int answer = dialog->exec();
    QStringList folders;
    // If the parent window took the dialog with it, the pointer is null and there is nothing to
    // read or delete. Otherwise the choice is copied out before the dialog goes.
    if (dialog) {
        folders = dialog->selectedFiles();
        delete dialog;
    }
    if (!self || answer != QDialog::Accepted || folders.isEmpty())
        return;

    const QString folder = folders.first();
    if (OstrelMorvelSettings* settings = OstrelMorvelSettings::Current())
        settings->SetStoriesMusicDirectory(folder);
    // The chosen folder becomes both root and current folder, so Back is disabled until the user
    // leaves it.
    _rootDir = QDir(folder);
    _currentDir = _rootDir;
    Refresh();
}

void SoundtrackFileBrowser::on_backButton_clicked()
{
    LOG_ACTION("SoundtrackFileBrowser: Back button clicked.");
    if (_currentDir.cdUp())
        Refresh();
}

void SoundtrackFileBrowser::on_fileList_itemSelectionChanged()
{
    const QString music = GetSelectedMusic();
    LOG_ACTION(QString("Music selected: %1").arg(music));
    // A selected folder or a lost selection ends here without a signal, so moving between folders
    // does not drop the soundtrack already chosen.
    if (music.isEmpty())
        return;
    // The editor enables the browser again once the player has put the music in place.
    setEnabled(false);
    emit MusicFileSelected(music);
}

void SoundtrackFileBrowser::focusInEvent(QFocusEvent*)
{
    ui->fileList->setFocus();
}

void SoundtrackFileBrowser::paintEvent(QPaintEvent*)
{
    // A plain QWidget subclass paints its style-sheet background only when asked to.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void SoundtrackFileBrowser::CdDir(const QString& path)
{
    // Return and double-click pass whatever row is selected, so a music file's path arrives here
    // too and is ignored, as is a folder that has vanished.
    if (!QFileInfo(path).isDir())
        return;
    _currentDir = QDir(path);
    Refresh();
}

// Callers set _currentDir, and _rootDir if it changes, before calling this, as all three steps
// read them.
void SoundtrackFileBrowser::Refresh()
{
    PopulateFileList();
    UpdateFolderName();
    UpdateBackButton();
}

void SoundtrackFileBrowser::PopulateFileList()
{
    // A folder that is not there lists nothing, not what the list showed before.
    ui->fileList->clear();
    if (!_currentDir.exists()) {
        LOG_ERROR("Current directory does not exist. ");
        return;
    }
    const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
    // Two queries keep folders above files, each group sorted by name without regard to case. The
    // music filter applies to the second alone, or it would hide most folders; it ignores case, so
    // "SONG.MP3" is listed as well.
    Append(_currentDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, order), true);
    Append(_currentDir.entryInfoList(QStringList(KMusicFilter), QDir::Files | QDir::Readable, order), false);
}

void SoundtrackFileBrowser::UpdateFolderName()
{
    ui->folderName->setText(_currentDir.dirName());
}

void SoundtrackFileBrowser::UpdateBackButton()
{
    // Back is on whenever the two folders differ: with root /music, entering /music/a enables it
    // and returning to /music disables it.
    const bool belowRoot = _currentDir != _rootDir;
    ui->backButton->setEnabled(belowRoot);
    ui->backButton->setToolTip(belowRoot ? tr("Back", "STR_G_DT_004_10_2") : QString());
}

void SoundtrackFileBrowser::Append(const QList<QFileInfo>& entries, bool isFolder)
{
    QIcon folderIcon;
    if (isFolder) {
        folderIcon.addFile(":/icons/story/ic_mystorylist_folder_notselected.png", QSize(), QIcon::Normal);
        folderIcon.addFile(":/icons/story/ic_mystorylist_folder_selected.png", QSize(), QIcon::Selected);
    }
    for (const QFileInfo& entry : entries) {
        // The row shows the bare name, while the path under UserRole is what GetSelectedFile
        // returns. The list takes ownership of the item in addItem.
        auto* item = new QListWidgetItem(entry.fileName());
        item->setData(Qt::UserRole, entry.absoluteFilePath());
        if (isFolder)
            item->setIcon(folderIcon);
        ui->fileList->addItem(item);
    }
}

} // namespace Varnesk
