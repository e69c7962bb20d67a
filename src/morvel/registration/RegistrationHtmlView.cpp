/*
 * Sizes an embedded web view to the full height of its page, so that the surrounding layout
 * scrolls and not the page itself. OnPageLoaded does the sizing, once when loading finishes and
 * again a moment after a show. Clicked links are delegated to OnLinkClicked, and resizeEvent keeps
 * the fade on the bottom edge.
 */
#include "RegistrationHtmlView.h"

#include "Logger.h"
#include "ui_RegistrationWebBrowser.h"

#include <QDesktopServices>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWheelEvent>

namespace Varnesk {

namespace {
const int KFadeHeight = 60;
const int KFadeInset = 60;
// A late second sizing once shown, for fonts and pictures that arrive after loadFinished.
const int KResizeAfterShowMs = 1000;
} // namespace

RegistrationHtmlView::RegistrationHtmlView(QWidget* parent)
    : QWidget(parent)
    , _form(new Ui_RegistrationWebBrowser)
{
    _form->setupUi(this);
    QWebView* view = _form->webView;
    view->settings()->setAttribute(QWebSettings::JavascriptEnabled, false);
    view->settings()->setAttribute(QWebSettings::PluginsEnabled, false);
    view->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(view, &QWebView::linkClicked, this, &RegistrationHtmlView::OnLinkClicked);
    connect(view, &QWebView::loadFinished, this, &RegistrationHtmlView::OnPageLoaded);
    view->installEventFilter(this);
    // The view gets as tall as its page in OnPageLoaded, so a scroll bar of its own would have
    // nothing to scroll.
    view->page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);

    _fade = new QWidget(this);
    _fade->setObjectName("fadeOverlay");
    // The overlay lies above the page; without this attribute it would swallow clicks on links
    // beneath it.
    _fade->setAttribute(Qt::WA_TransparentForMouseEvents);
    _fade->setStyleSheet("background: qlineargradient(x1:0.5, y1:0.5, x2:0.5, y2:1, stop:0 rgba(255, 255, 255, 0%), "
                          "stop:1 rgba(255, 255, 255, 100%))");
}

RegistrationHtmlView::~RegistrationHtmlView()
{
    delete _form;
}

QWebView* RegistrationHtmlView::WebView() const
{
    return _form->webView;
}

void RegistrationHtmlView::Load(const QUrl& url)
{
    _form->webView->load(url);
}

void RegistrationHtmlView::Insert(QWidget* widget)
{
    const int index = _form->scrollAreaLayout->indexOf(_form->webView);
    // A new widget goes directly under the page, above those inserted earlier: inserting A and
    // then B gives page, B, A.
    _form->scrollAreaLayout->insertWidget(index + 1, widget, 0, Qt::AlignCenter);
}

void RegistrationHtmlView::OnPageLoaded()
{
    _form->webView->setFixedHeight(_form->webView->page()->mainFrame()->contentsSize().height());
}

void RegistrationHtmlView::OnLinkClicked(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        LOG_WARNING(QString("Legal page: link with scheme '%1' ignored.").arg(scheme));
        return;
    }
    QDesktopServices::openUrl(url);
}

void RegistrationHtmlView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(KResizeAfterShowMs, this, &RegistrationHtmlView::OnPageLoaded);
}

void RegistrationHtmlView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // In a view of 800 x 600 the fade starts at (60, 540) and is 680 wide and 60 high.
    _fade->setGeometry(KFadeInset, height() - KFadeHeight, width() - 2 * KFadeInset, KFadeHeight);
    _fade->raise();
}

bool RegistrationHtmlView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _form->webView && event->type() == QEvent::Wheel)
        QWidget::wheelEvent(static_cast<QWheelEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

} // namespace Varnesk
