/*
 * Runs a SoundtrackFileBrowser on a temporary folder tree and on the music and desktop folders of
 * the home, and checks where it opens, what it lists and what it stores or announces. The tree is
 * built once and shared, while the stored folder and the log are reset before each test and the
 * music folder is removed after it. A test prepares the folders and the stored setting first and
 * calls MakeBrowser afterwards, because the browser chooses its start folder when it opens. The
 * settings object and the log are created in main and outlive all tests.
 */
#include "SoundtrackFileBrowser.h"
#include "StoryWidgetTest.h"

#include "LogCapture.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Varnesk;

// The song tree and the desktop folder are shared by all tests, so a test that changes either has
// to put it back before it ends.
class TestSoundtrackBrowser : public QObject
{
    Q_OBJECT
public:
    explicit TestSoundtrackBrowser(LogCapture* log)
        : m_log(log)
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsInTheItunesFolder();
    void startsOnTheDesktopWithoutMusicFolder();
    void startFolderLookedForAtEachOpening_data();
    void startFolderLookedForAtEachOpening();
    void storedFolderThatIsGone();
    void listsFoldersThenMusic();
    void navigation();
    void browseStoresTheFolder();
    void browseCancelledChangesNothing();
    void browserDestroyedDuringBrowse();
    void pickingMusic();
    void unSelect();
    void folderNameIsPlainText();

private:
    // Builds a browser in a window of its own and shows it.
    SoundtrackFileBrowser* MakeBrowser();
    QListWidget* List() const { return m_browser->findChild<QListWidget*>("fileList"); }
    QString FolderName() const { return m_browser->findChild<QLabel*>("folderName")->text(); }
    // Enabled only away from the folder the browser started in, so the tests also use it to tell
    // which folder counts as the start.
    QPushButton* Back() const { return m_browser->findChild<QPushButton*>("backButton"); }
    QStringList Rows() const;
    // Gives -1 when no row has this text.
    int RowOf(const QString& text) const;
    // Runs Browse; while the dialog is open, answer(dialog) is called once.
    void Browse(const std::function<void(QFileDialog*)>& answer);
    QString StoredMusicFolder() const;

    // Not owned; main keeps it alive longer than this object.
    LogCapture* m_log;
    // Deletes the whole tree when the test object is destroyed.
    QTemporaryDir m_folders;
    QString m_root;
    QString m_music;
    QString m_desktop;
    QWidget* m_window = nullptr;
    // Becomes null by itself when the browser is deleted, whether with its window or by a test
    // during Browse.
    QPointer<SoundtrackFileBrowser> m_browser;
};

void TestSoundtrackBrowser::initTestCase()
{
    QVERIFY(m_folders.isValid());
    QVERIFY(StoryWidgetTest::LoadProgramLook());
    QVERIFY(OstrelMorvelSettings::Current());
    // The XDG folders of the private home.
    m_music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    m_desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Cleanup deletes the music folder with everything in it, so the path must lie inside the home
    // before any test runs.
    QVERIFY(m_music.startsWith(QDir::homePath()));
    QVERIFY(m_desktop.startsWith(QDir::homePath()));
    // Only the desktop folder is made here. A test that needs a music folder creates it, and all
    // others start without one.
    QVERIFY(QDir().mkpath(m_desktop));

    // b, A, z.mp3, a.MP3, notes.txt and hidden entries.
    m_root = m_folders.filePath("songs");
    QDir root(m_root);
    // Created out of order, and with a hidden folder and a nested one, so that the expected
    // listing shows sorting and filtering.
    for (const char* folder : {"b", "A", ".hidden-folder", "A/inner"})
        QVERIFY(root.mkpath(folder));
    for (const char* file : {"z.mp3", "a.MP3", "notes.txt", ".hidden.mp3", "A/inner.mp3"}) {
        QFile f(root.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ID3");
    }
}

void TestSoundtrackBrowser::init()
{
    OstrelMorvelSettings::Current()->SetStoriesMusicDirectory(QString());
    m_log->Clear();
}

void TestSoundtrackBrowser::cleanup()
{
    delete m_window;
    m_window = nullptr;
    // Removed after every test, also after a failed one, since a leftover music folder would
    // change where the next browser starts. The desktop folder stays.
    QDir(m_music).removeRecursively();
}

SoundtrackFileBrowser* TestSoundtrackBrowser::MakeBrowser()
{
    // Deletes the previous window and its browser first, so a test can call this twice to imitate
    // a new start. Returns null if the window never shows, which callers check with QVERIFY.
    delete m_window;
    m_window = new QWidget;
    m_window->resize(363, 300);
    m_browser = new SoundtrackFileBrowser(m_window);
    m_browser->resize(363, 300);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        return nullptr;
    return m_browser;
}

QStringList TestSoundtrackBrowser::Rows() const
{
    QStringList rows;
    for (int row = 0; row < List()->count(); ++row)
        rows.append(List()->item(row)->text());
    return rows;
}

int TestSoundtrackBrowser::RowOf(const QString& text) const
{
    return Rows().indexOf(text);
}

// The slot opens a modal dialog and returns only when that is closed, so the answer has to come
// from a timer running inside the dialog's event loop. Every 10 ms it looks for the dialog. The
// answer must accept or reject it, or this call never returns.
void TestSoundtrackBrowser::Browse(const std::function<void(QFileDialog*)>& answer)
{
    bool answered = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&]() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered)
            return;
        // Marked and stopped before answering, because the answer may run events of its own and
        // must not be entered a second time.
        answered = true;
        poll.stop();
        answer(dialog);
    });
    poll.start();
    // Called as the button's click would, without the button: it may go with the browser.
    QMetaObject::invokeMethod(m_browser, "on_browseButton_clicked");
    // Fails if the slot returned without a file dialog ever being seen.
    QVERIFY(answered);
}

QString TestSoundtrackBrowser::StoredMusicFolder() const
{
    // What the next start of the program reads.
    OstrelMorvelSettings::Current()->sync();
    QSettings file(OstrelMorvelSettings::Current()->fileName(), QSettings::NativeFormat);
    return file.value("story-music-path").toString();
}

void TestSoundtrackBrowser::startsInTheItunesFolder()
{
    // Creates the music folder and iTunes on the way to Albums, which gives the start folder one
    // row to list.
    QVERIFY(QDir().mkpath(m_music + "/iTunes/Albums"));
    QVERIFY(MakeBrowser());
    QCOMPARE(SoundtrackFileBrowser::GetDefaultMusicDir().absolutePath(), m_music + "/iTunes");
    QCOMPARE(FolderName(), QString("iTunes"));
    QCOMPARE(Rows(), QStringList{"Albums"});
    QVERIFY(!Back()->isEnabled());
    QCOMPARE(Back()->toolTip(), QString());
    QCOMPARE(m_browser->findChild<QPushButton*>("browseButton")->toolTip(), QString("Select a folder"));

    // Without "iTunes", the music folder itself.
    QVERIFY(QDir(m_music + "/iTunes").removeRecursively());
    // The lookup is made anew at each call, so the change on disk shows without a new browser.
    QCOMPARE(SoundtrackFileBrowser::GetDefaultMusicDir().absolutePath(), m_music);
}

void TestSoundtrackBrowser::startsOnTheDesktopWithoutMusicFolder()
{
    // Guards the premise: with a music folder left over, the browser would not fall back to the
    // desktop.
    QVERIFY(!QFileInfo::exists(m_music));
    QVERIFY(MakeBrowser());
    QCOMPARE(SoundtrackFileBrowser::GetDefaultMusicDir().absolutePath(), m_desktop);
    QCOMPARE(FolderName(), QFileInfo(m_desktop).fileName());
    QVERIFY(!Back()->isEnabled());
}

// The start folder is the music folder if there is one, otherwise the desktop, otherwise the home.
// The desktop column holds for both openings; the music columns can differ between them.
void TestSoundtrackBrowser::startFolderLookedForAtEachOpening_data()
{
    QTest::addColumn<bool>("musicAtFirst");
    QTest::addColumn<bool>("musicLater");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("reopened");
    const QString home = QFileInfo(QDir::homePath()).fileName();
    QTest::newRow("music folder made while closed") << false << true << true << "Desktop" << "Music";
    QTest::newRow("music folder removed while closed") << true << false << true << "Music" << "Desktop";
    QTest::newRow("neither music nor desktop folder") << false << false << false << home << home;
    QTest::newRow("music folder made, no desktop folder") << false << true << false << home << "Music";
}

void TestSoundtrackBrowser::startFolderLookedForAtEachOpening()
{
    QFETCH(bool, musicAtFirst);
    QFETCH(bool, musicLater);
    QFETCH(bool, desktop);
    QFETCH(QString, first);
    QFETCH(QString, reopened);
    // The table names the folders literally, so check first that the real ones are called that.
    QCOMPARE(QFileInfo(m_music).fileName(), QString("Music"));
    QCOMPARE(QFileInfo(m_desktop).fileName(), QString("Desktop"));
    if (!desktop)
        QVERIFY(QDir(m_desktop).removeRecursively());
    if (musicAtFirst)
        QVERIFY(QDir().mkpath(m_music));
    QVERIFY(MakeBrowser());
    // Put back at once, with the result checked only after the name. A wrong folder name then ends
    // the test without leaving later tests without a desktop folder.
    const bool desktopBack = QDir().mkpath(m_desktop);
    QCOMPARE(FolderName(), first);
    QVERIFY(desktopBack);

    // Hiding and showing the same browser stands for closing and reopening it; no new one is
    // built.
    m_window->hide();
    if (musicLater)
        QVERIFY(QDir().mkpath(m_music));
    else
        QVERIFY(QDir(m_music).removeRecursively());
    if (!desktop)
        QVERIFY(QDir(m_desktop).removeRecursively());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Restored before the comparison for the same reason as after the first opening.
    QVERIFY(QDir().mkpath(m_desktop));
    QCOMPARE(FolderName(), reopened);
    QVERIFY(!Back()->isEnabled());
}

void TestSoundtrackBrowser::storedFolderThatIsGone()
{
    // This path is never created. Its parent is the temporary folder, which does exist and holds
    // "songs".
    const QString gone = m_folders.filePath("gone");
    OstrelMorvelSettings::Current()->SetStoriesMusicDirectory(gone);
    QVERIFY(MakeBrowser());
    QVERIFY(m_log->Contains("Current directory does not exist. "));
    QCOMPARE(FolderName(), QString("gone"));
    // Nothing to pick from a folder that is not there.
    QCOMPARE(Rows(), QStringList());
    QVERIFY(!Back()->isEnabled());
    // Back to an existing folder.
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    List()->setFocus();
    // Backspace goes to the parent folder even while the Back button is disabled, and so leads out
    // of a missing folder.
    QTest::keyClick(List(), Qt::Key_Backspace);
    QCOMPARE(FolderName(), QFileInfo(m_folders.path()).fileName());
    QVERIFY(Rows().contains("songs"));
}

void TestSoundtrackBrowser::listsFoldersThenMusic()
{
    OstrelMorvelSettings::Current()->SetStoriesMusicDirectory(m_root);
    QVERIFY(MakeBrowser());
    QCOMPARE(FolderName(), QString("songs"));
    // Folders come first, then music, each sorted by name. The extension matches in either case,
    // while notes.txt and the hidden entries are left out.
    QCOMPARE(Rows(), (QStringList{"A", "b", "a.MP3", "z.mp3"}));
    for (int row = 0; row < List()->count(); ++row) {
        QListWidgetItem* item = List()->item(row);
        QCOMPARE(item->data(Qt::UserRole).toString(), QDir(m_root).absoluteFilePath(item->text()));
        // Only folders carry the folder icon.
        QCOMPARE(item->icon().isNull(), row >= 2);
    }
}

void TestSoundtrackBrowser::navigation()
{
    OstrelMorvelSettings::Current()->SetStoriesMusicDirectory(m_root);
    QVERIFY(MakeBrowser());
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    List()->setFocus();

    // Return on a file row changes nothing; on a folder row enters it.
    List()->setCurrentRow(RowOf("z.mp3"));
    // Making a music row current picks it, and a pick disables the browser. It has to be enabled
    // and focused again, or the Return key would never reach the list.
    m_browser->setEnabled(true);
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Return);
    QCOMPARE(FolderName(), QString("songs"));
    List()->setCurrentRow(RowOf("A"));
    QTest::keyClick(List(), Qt::Key_Return);
    QCOMPARE(FolderName(), QString("A"));
    QCOMPARE(Rows(), (QStringList{"inner", "inner.mp3"}));
    QVERIFY(Back()->isEnabled());
    QCOMPARE(Back()->toolTip(), QString("Back"));

    // A double click enters too.
    const QRect inner = List()->visualItemRect(List()->item(RowOf("inner")));
    // A real double click begins with a single click, which on a folder only selects the row.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, inner.center());
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, inner.center());
    QCOMPARE(FolderName(), QString("inner"));

    QTest::mouseClick(Back(), Qt::LeftButton);
    QCOMPARE(FolderName(), QString("A"));
    QTest::mouseClick(Back(), Qt::LeftButton);
    QCOMPARE(FolderName(), QString("songs"));
    // Back stops at the folder the browser started in, here "songs", after two steps up from
    // "inner".
    QVERIFY(!Back()->isEnabled());
    QCOMPARE(Back()->toolTip(), QString());
    QVERIFY(m_log->Contains("SoundtrackFileBrowser: Back button clicked."));

    // Backspace does not stop at the root.
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Backspace);
    QCOMPARE(FolderName(), QFileInfo(m_folders.path()).fileName());
    // The parent is no longer the start folder, so Back becomes available.
    QVERIFY(Back()->isEnabled());
    QCOMPARE(Rows(), QStringList{"songs"});
}

void TestSoundtrackBrowser::browseStoresTheFolder()
{
    OstrelMorvelSettings::Current()->SetStoriesMusicDirectory(m_root);
    QVERIFY(MakeBrowser());
    const QString target = QDir(m_root).absoluteFilePath("A");
    QString startedIn;
    Browse([&](QFileDialog* dialog) {
        startedIn = dialog->directory().absolutePath();
        // Parented to the window, not to the browser.
        QCOMPARE(dialog->parentWidget(), m_window);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        dialog->setDirectory(target);
        // QFileDialog makes accept protected while QDialog has it public, hence the cast. The call
        // is virtual and still runs the file dialog's version, which takes the current directory
        // when no name is entered.
        static_cast<QDialog*>(dialog)->accept();
    });
    QCOMPARE(startedIn, QDir(m_root).absolutePath());
    QCOMPARE(FolderName(), QString("A"));
    // A folder chosen with Browse becomes the new start, so Back is off, unlike after entering "A"
    // from the list.
    QVERIFY(!Back()->isEnabled());
    QCOMPARE(StoredMusicFolder(), target);
    QVERIFY(m_log->Contains("SoundtrackFileBrowser: Browse button clicked."));

    // The next browser starts there.
    QVERIFY(MakeBrowser());
    QCOMPARE(FolderName(), QString("A"));
    QCOMPARE(Rows(), (QStringList{"inner", "inner.mp3"}));
}

void TestSoundtrackBrowser::browseCancelledChangesNothing()
{
    OstrelMorvelSettings::Current()->SetStoriesMusicDirectory(m_root);
    QVERIFY(MakeBrowser());
    Browse([&](QFileDialog* dialog) {
        // Moves the dialog to another folder before cancelling, so a browser that took the folder
        // in spite of the cancel would show "b".
        dialog->setDirectory(QDir(m_root).absoluteFilePath("b"));
        dialog->reject();
    });
    QCOMPARE(FolderName(), QString("songs"));
    QCOMPARE(StoredMusicFolder(), m_root);
}

// The browser goes away while its own slot still waits for the dialog. Once the dialog is
// accepted, the slot must neither touch the browser nor store the folder.
void TestSoundtrackBrowser::browserDestroyedDuringBrowse()
{
    QVERIFY(MakeBrowser());
    const QString start = FolderName();
    Browse([&](QFileDialog* dialog) {
        // The dialog survives this because the window is its parent, so it can still be accepted
        // below.
        delete m_browser.data();
        dialog->setDirectory(m_root);
        static_cast<QDialog*>(dialog)->accept();
    });
    QVERIFY(!m_browser);
    QCOMPARE(StoredMusicFolder(), QString());
    QVERIFY(!start.isEmpty());
}

void TestSoundtrackBrowser::pickingMusic()
{
    OstrelMorvelSettings::Current()->SetStoriesMusicDirectory(m_root);
    QVERIFY(MakeBrowser());
    QSignalSpy picked(m_browser, SIGNAL(MusicFileSelected(QString)));

    // Selecting a folder row is not a pick: nothing is announced and the browser stays enabled.
    List()->setCurrentRow(RowOf("b"));
    QCOMPARE(picked.count(), 0);
    QVERIFY(m_browser->isEnabled());

    const QRect song = List()->visualItemRect(List()->item(RowOf("a.MP3")));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, song.center());
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toString(), QDir(m_root).absoluteFilePath("a.MP3"));
    // A pick disables the browser until someone enables it again, which blocks a second pick in
    // the meantime.
    QVERIFY(!m_browser->isEnabled());
    QCOMPARE(m_browser->GetSelectedMusic(), QDir(m_root).absoluteFilePath("a.MP3"));
    QVERIFY(m_log->Contains("Music selected: " + QDir(m_root).absoluteFilePath("a.MP3")));

    // The editor enables it again; the same row stays selected and is not announced again.
    m_browser->setEnabled(true);
    QCOMPARE(picked.count(), 1);
}

void TestSoundtrackBrowser::unSelect()
{
    OstrelMorvelSettings::Current()->SetStoriesMusicDirectory(m_root);
    QVERIFY(MakeBrowser());
    QSignalSpy picked(m_browser, SIGNAL(MusicFileSelected(QString)));

    // Announces an empty path even though nothing was selected, so receivers must cope with a
    // repeated "no music".
    m_browser->UnSelect();
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toString(), QString());

    List()->setCurrentRow(RowOf("z.mp3"));
    QCOMPARE(picked.count(), 2);
    // Called while the pick still keeps the browser disabled; clearing must work in that state
    // too.
    m_browser->UnSelect();
    QCOMPARE(picked.count(), 3);
    QCOMPARE(picked.at(2).at(0).toString(), QString());
    QVERIFY(List()->selectedItems().isEmpty());
    QCOMPARE(m_browser->GetSelectedFile(), QString());
}

void TestSoundtrackBrowser::folderNameIsPlainText()
{
    // A name that a label with automatic text format would take for an image tag.
    const QString markup = "<img src=x>";
    QVERIFY(QDir(m_root).mkpath(markup));
    OstrelMorvelSettings::Current()->SetStoriesMusicDirectory(QDir(m_root).absoluteFilePath(markup));
    QVERIFY(MakeBrowser());
    auto* label = m_browser->findChild<QLabel*>("folderName");
    QCOMPARE(label->text(), markup);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // Drawn as characters: as wide as the text in the label's font.
    QVERIFY(label->sizeHint().width() >= QFontMetrics(label->font()).horizontalAdvance(markup));
    // Removed because the listing tests expect exactly the original rows in this folder.
    QVERIFY(QDir(QDir(m_root).absoluteFilePath(markup)).removeRecursively());
}

int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    QApplication app(argc, argv);
    // Both names are set before the settings object is built, since QSettings derives its default
    // file from them.
    app.setOrganizationName("Korvane");
    app.setApplicationName("Korvane Ostrel Morvel");
    LogCapture log;
    OstrelMorvelSettings settings;
    // The tests and the browser reach the settings through this pointer, so the object is declared
    // before the test and outlives it.
    OstrelMorvelSettings::SetCurrent(&settings);
    TestSoundtrackBrowser test(&log);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_soundtrackbrowser.moc"
