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
const int kFadeHeight = 60;
const int kFadeInset = 60;
// A late second sizing once shown, for fonts and pictures that arrive after loadFinished.
const int kResizeAfterShowMs = 1000;
} // namespace

RegistrationHtmlView::RegistrationHtmlView(QWidget* parent)
    : QWidget(parent)
    , m_form(new Ui_RegistrationWebBrowser)
{
    m_form->setupUi(this);
    QWebView* view = m_form->webView;
    view->settings()->setAttribute(QWebSettings::JavascriptEnabled, false);
    view->settings()->setAttribute(QWebSettings::PluginsEnabled, false);
    view->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(view, &QWebView::linkClicked, this, &RegistrationHtmlView::OnLinkClicked);
    connect(view, &QWebView::loadFinished, this, &RegistrationHtmlView::OnPageLoaded);
    view->installEventFilter(this);
    view->page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);

    m_fade = new QWidget(this);
    m_fade->setObjectName("fadeOverlay");
    m_fade->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade->setStyleSheet("background: qlineargradient(x1:0.5, y1:0.5, x2:0.5, y2:1, stop:0 rgba(255, 255, 255, 0%), "
                          "stop:1 rgba(255, 255, 255, 100%))");
}

RegistrationHtmlView::~RegistrationHtmlView()
{
    delete m_form;
}

QWebView* RegistrationHtmlView::WebView() const
{
    return m_form->webView;
}

void RegistrationHtmlView::Load(const QUrl& url)
{
    m_form->webView->load(url);
}

void RegistrationHtmlView::Insert(QWidget* widget)
{
    const int index = m_form->scrollAreaLayout->indexOf(m_form->webView);
    m_form->scrollAreaLayout->insertWidget(index + 1, widget, 0, Qt::AlignCenter);
}

void RegistrationHtmlView::OnPageLoaded()
{
    m_form->webView->setFixedHeight(m_form->webView->page()->mainFrame()->contentsSize().height());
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
    QTimer::singleShot(kResizeAfterShowMs, this, &RegistrationHtmlView::OnPageLoaded);
}

void RegistrationHtmlView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_fade->setGeometry(kFadeInset, height() - kFadeHeight, width() - 2 * kFadeInset, kFadeHeight);
    m_fade->raise();
}

bool RegistrationHtmlView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_form->webView && event->type() == QEvent::Wheel)
        QWidget::wheelEvent(static_cast<QWheelEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

} // namespace Varnesk
