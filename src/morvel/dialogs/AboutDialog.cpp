/*
 * Fills a generated form with the program's name and version and runs it as a modal dialog.
 * Clicked external links come back from the web view as a signal and pass a scheme check before
 * the system opens them. Key presses are also matched, letter by letter, against a fixed sequence
 * that raises SIGSEGV.
 */
#include "AboutDialog.h"

#include "DialogCardLook.h"
#include "FontUtils.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "SharedSettings.h"
#include "ui_AboutDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QWebPage>

#include <csignal>

namespace Varnesk {

namespace {

// Typed with Shift and Control held, this sequence crashes the program on purpose, so that
// the crash handling can be tried on a user's machine.
const char KCrashSequence[] = "quillfox";
// Number of letters matched so far, and so the index of the next one expected. It is shared by all
// instances and outlives a closed dialog.
int s_crashSequenceMatched = 0;

} // namespace

void AboutDialog::ShowDialog(QWidget* parent)
{
    LOG_ACTION("AboutDialog::ShowDialog");
    AboutDialog dialog(parent);
    dialog.exec();
}

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
    , _form(new Ui_AboutDialog)
{
    _form->setupUi(this);
    FontUtils::ScaleWidgetCssFontSizes(this);

    _form->labelApplicationName->setText(QString(KMorvelApplicationName).toUpper());
    _form->labelVersionDetails->setText(tr("Version:", "STR_FL_CR_004_01_02") + " " +
                                         MorvelUtils::getMorvelVersion());

    setWindowTitle(tr("About %1", "9E2A6C14-B7F3-4D08-8A51-C6D3E0F71B29").arg(QString(KMorvelApplicationName)));
    // Has to follow setupUi, since the plain look changes the margins of the form's layout.
    ApplyDialogCardLook(this);

    _form->webView->page()->setLinkDelegationPolicy(QWebPage::DelegateExternalLinks);
    connect(_form->webView, &QWebView::linkClicked, this, &AboutDialog::LinkClickedWebView);
}

AboutDialog::~AboutDialog()
{
    delete _form;
}

// Qt connects this slot by its name during setupUi, so renaming it or the button breaks the link
// silently.
void AboutDialog::on_buttonClose_clicked()
{
    LOG_ACTION("AboutDialog: button Close clicked.");
    close();
}

void AboutDialog::LinkClickedWebView(const QUrl& url)
{
    LOG_ACTION("AboutDialog::LinkClickedWebView");
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        LOG_WARNING(QString("About page: link with scheme '%1' ignored.").arg(scheme));
        return;
    }
    QDesktopServices::openUrl(url);
}

void AboutDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Both modifiers and no other must be held. Pressing Shift or Control again is itself a key
    // outside A to Z and starts the count over.
    if (QApplication::keyboardModifiers() == (Qt::ShiftModifier | Qt::ControlModifier) && key >= Qt::Key_A &&
        key <= Qt::Key_Z) {
        const char letter = char('a' + (key - Qt::Key_A));
        if (letter == KCrashSequence[s_crashSequenceMatched]) {
            ++s_crashSequenceMatched;
            // After the eighth letter the index reaches the terminating zero. It is reset before
            // the signal, so it never points past the text should a handler return.
            if (KCrashSequence[s_crashSequenceMatched] == '\0') {
                s_crashSequenceMatched = 0;
                LOG_ACTION("AboutDialog: crash sequence typed.");
                std::raise(SIGSEGV);
                return;
            }
        } else {
            s_crashSequenceMatched = 0;
        }
    } else {
        s_crashSequenceMatched = 0;
    }
    // Passed on so that QDialog's own keys, such as Escape, keep working.
    QDialog::keyPressEvent(event);
}

} // namespace Varnesk
