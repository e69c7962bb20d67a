/*
 * Puts up the library's pop-ups, composes their texts and makes the device manager with the
 * library path already set. The two notices go through PopUpDialog::ShowInfo, while the load error
 * goes through PopUpDialog::ShowDialog, whose result is logged. In a self-test run both kinds are
 * closed by a timer: a notice is looked up by its title and accepted, and the load error is
 * rejected by a repeating timer that has to run before the box is opened.
 */
#include "LibraryStartup.h"

#include "DeviceManager.h"
#include "Logger.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <QWidget>

namespace Varnesk {
namespace LibraryStartup {

namespace {
// How long a self-test run leaves a modal pop-up open before it closes it.
constexpr int KSelfTestDialogMs = 300;
} // namespace

namespace {

// The notice with this title is accepted once it is up, in a self-test run where nobody
// answers it.
void AcceptInSelfTest(const QString& title)
{
    // In a normal run no timer is started, so the notice stays until the user answers it.
    if (!IsSelfTest())
        return;
    // The title is captured by value, because the timer fires after the caller and its strings are
    // gone.
    QTimer::singleShot(KSelfTestDialogMs, [title]() {
        // The dialog is searched for when the timer fires instead of being kept as a pointer, so a
        // notice closed in the meantime is just not found. The loop goes on after a match: two
        // visible notices with the same title are both accepted.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<PopUpDialog*>(widget);
            if (dialog && dialog->isVisible() && dialog->GetDialogTitle() == title) {
                LOG_ACTION(QString("Dialog title: '%1', response: accepted").arg(title));
                dialog->accept();
            }
        }
    });
}

} // namespace

void ShowLibraryNotSaved(QWidget* window, const QString& databasePath, bool atStart)
{
    // Only the text shown and logged uses the platform's separators: on Windows "C:/Lib/a.db"
    // becomes "C:\Lib\a.db", elsewhere the path is unchanged.
    const QString path = QDir::toNativeSeparators(databasePath);
    QString title;
    QString message;
    if (atStart) {
        // Qt finds a translation by context, source text and the third argument together. If one
        // of them is changed here but not in the translation files, the English text is shown.
        title = QCoreApplication::translate("QApplication", "LIBRARY CANNOT BE SAVED",
                                            "7C2E5A91-0B64-4D1F-A8E3-96F0B4D2C517");
        // The path is filled in after the translation, so the text that is looked up is the same
        // for every path and %1 has to survive in each translation.
        message = QCoreApplication::translate("QApplication",
                                              "The library database %1 is read-only. You can watch your media, but "
                                              "imports, highlights and your story are not kept after the program "
                                              "ends. Make the file and its folder writable, then start the program "
                                              "again.",
                                              "E18B4F36-72D9-4A05-BC6E-2F9A0D7C3B84")
                      .arg(path);
    } else {
        title = QCoreApplication::translate("QApplication", "STORY NOT SAVED", "3A9D6E02-C5B7-4F18-9E21-84B0F7A6D3C9");
        message = QCoreApplication::translate("QApplication",
                                              "Your story could not be saved into the library database %1. Your "
                                              "changes stay until the program ends, and are saved as soon as the "
                                              "database can be written again.",
                                              "5F0C8B17-A3E2-4D96-B74A-1E6D29C8F053")
                      .arg(path);
    }
    PopUpDialog::ShowInfo(window, title, message,
                          QCoreApplication::translate("QApplication", "OK", "STR_FL_CR_000_14_3"));
    // Both values go into one arg() call, which replaces the markers in a single pass: a path that
    // itself contains "%2" is left as it is.
    LOG_MESSAGE(QString("LibraryStartup: told the user that the library database %1 %2.")
                    .arg(path, atStart ? QString("is read-only") : QString("took no save")));
    // The search compares with the title of the box, so this has to be the same translated string
    // that ShowInfo was given.
    AcceptInSelfTest(title);
}

void ShowLibraryFolderMissing(QWidget* window, const QString& path)
{
    const QString title = QCoreApplication::translate("QApplication", "LIBRARY FOLDER NOT FOUND",
                                                      "4b0c6f0e-3d52-4a55-9d1e-6a0f2f5c7e21");
    const QString message =
        QCoreApplication::translate("QApplication",
                                    "The library folder %1 cannot be found. If it is on a disk that is not "
                                    "connected, connect the disk and start the program again. Until then nothing "
                                    "is imported into the library; to use another folder, choose it in Settings.",
                                    "9a7e2d14-5c3b-4f08-8e61-2b4d9f0a6c37")
            .arg(path);
    PopUpDialog::ShowInfo(window, title, message,
                          QCoreApplication::translate("QApplication", "OK", "STR_FL_CR_000_14_3"));
    LOG_TRACE(QString("LibraryStartup: told the user that the library folder %1 is not there.").arg(path));
    AcceptInSelfTest(title);
}

QSharedPointer<DeviceManager> CreateDeviceManager()
{
    QSharedPointer<DeviceManager> manager(new DeviceManager(false));
    // Set before the manager is handed out, so that no caller sees one without the library path.
    manager->SetLibraryPath(OstrelMorvelSettings::Current()->LibraryPath());
    return manager;
}

bool IsSelfTest()
{
    // The argument has to match as a whole: "--self-test=1" does not count. Qt takes the list from
    // the application object, which therefore has to exist by now.
    return QCoreApplication::arguments().contains("--self-test");
}

QString LibraryLoadErrorText(DbManager::OpenProblem problem, const QString& databasePath)
{
    // This sentence is there for every problem; the cause is only added to it below.
    QString text = QCoreApplication::translate("QApplication", "Unexpected error happened while loading media library.",
                                               "28d7070e-b633-4206-a6b9-55050321cc65");
    const QString path = QDir::toNativeSeparators(databasePath);
    QString cause;
    // Each known problem leaves a text in which %1 is still open. With None the cause stays empty
    // and the general sentence stands alone.
    switch (problem) {
    case DbManager::OpenProblem::Damaged:
        cause = QCoreApplication::translate("QApplication", "The library database %1 is damaged.",
                                            "A27F4C90-3B1E-4D85-96C2-E05D7B18F3A4");
        break;
    case DbManager::OpenProblem::ReadOnly:
        cause = QCoreApplication::translate("QApplication", "The library database %1 is read-only.",
                                            "4E9B06D3-A81C-4F27-B3D5-92C6E0F7A148");
        break;
    case DbManager::OpenProblem::CannotOpen:
        cause = QCoreApplication::translate("QApplication", "The library database %1 could not be opened.",
                                            "D61A8E25-7C3F-4B09-8E14-5F2B9A07C6D3");
        break;
    case DbManager::OpenProblem::None: break;
    }
    // A cause without a path would name no file, so it is dropped. For Damaged and "/lib/a.db" the
    // result is the general sentence, an empty line, and "The library database /lib/a.db is
    // damaged."
    if (!cause.isEmpty() && !path.isEmpty())
        text += "\n\n" + cause.arg(path);
    return text;
}

void ShowLibraryLoadError(QWidget* window, DbManager::OpenProblem problem, const QString& databasePath)
{
    // Nobody is there to answer the box in a self-test run: reject it once it is up.
    QTimer closer;
    // ShowDialog below returns only with an answer, so the timer has to be running before it. It
    // repeats every 300 ms: if no pop-up is active at the first tick, a later one finds it. Being
    // local, it ends with this method.
    if (IsSelfTest()) {
        closer.setInterval(KSelfTestDialogMs);
        QObject::connect(&closer, &QTimer::timeout, []() {
            if (PopUpDialog* dialog = PopUpDialog::ActivePopUp())
                dialog->reject();
        });
        closer.start();
    }
    // Without a window the box has an empty title.
    const QString title = window ? window->windowTitle() : QString();
    bool parentGone = false;
    const QString text = LibraryLoadErrorText(problem, databasePath);
    // The text is copied first because replace() changes the string in place, and the box still
    // needs its line breaks. The log gets it on one line.
    LOG_MESSAGE(QString("Library load error shown: %1").arg(QString(text).replace('\n', ' ')));
    const int result = PopUpDialog::ShowDialog(window, title, text,
                                               QCoreApplication::translate("QApplication", "OK", "STR_FL_CR_000_14_3"),
                                               QString(), parentGone);
    // 1 is the value of QDialog::Accepted. Whatever else comes back is logged as rejected, as is
    // the box that the self-test timer closes.
    LOG_ACTION(QString("Dialog title: '%1', response: %2").arg(title, result == 1 ? "accepted" : "rejected"));
}

} // namespace LibraryStartup
} // namespace Varnesk
