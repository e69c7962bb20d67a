#include "FullScreenSupportWidget.h"

#include "Logger.h"
#include "WidgetUtils.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>

namespace Varnesk {

FullScreenSupportWidget::FullScreenSupportWidget(QWidget* parent)
    : QWidget(parent), m_layout(new QHBoxLayout)
{
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

FullScreenSupportWidget::~FullScreenSupportWidget()
{
    // Going away while the content is out in its own full-screen window: that window
    // would stay on top of everything with the program's window hidden behind it, and
    // nothing left to bring either back. Close it and show the window again.
    if (m_content && m_content->parentWidget() != this) {
        m_content->removeEventFilter(this);
        m_content->hide();
        m_content->deleteLater();
        // Queued: when the window itself is being torn down it must not be shown, and a
        // queued call to it is dropped with it.
        if (m_window && m_window != this)
            QMetaObject::invokeMethod(m_window.data(), &QWidget::show, Qt::QueuedConnection);
    }
    // Until a content is set the layout is not installed and belongs to no widget.
    if (layout() != m_layout)
        delete m_layout;
}

void FullScreenSupportWidget::SetContentWidget(QWidget* w)
{
    m_content = w;
    w->setParent(this);
    m_layout->addWidget(w);
    w->installEventFilter(this);

    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(action, &QAction::triggered, this, &FullScreenSupportWidget::ToggleFullScreen);
    w->addAction(action);

    setLayout(m_layout);
}

void FullScreenSupportWidget::SetFullScreenState(bool fullScreen)
{
    if (!m_content || m_content->isFullScreen() == fullScreen)
        return;

    if (!fullScreen) {
        m_content->showNormal();
        m_content->setParent(this, Qt::Widget);
        m_layout->addWidget(m_content);
        // Re-parenting hides a widget: show it in its place again.
        m_content->show();
        if (m_window)
            m_window->show();
        emit FullScreenStateChanged(false);
        return;
    }

    m_window = WidgetUtils::GetTopWidget(this);
    QScreen* screen = m_content->screen();
    if (m_window)
        m_window->hide();
    m_layout->removeWidget(m_content);
    m_content->setParent(nullptr);
    if (screen)
        m_content->setGeometry(screen->geometry());
    m_content->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // A window of its own meanwhile: it carries the program window's title.
    if (m_window)
        m_content->setWindowTitle(m_window->windowTitle());
    m_content->showFullScreen();
    emit FullScreenStateChanged(true);
}

void FullScreenSupportWidget::ToggleFullScreen()
{
    LOG_ACTION("FullScreenSupportWidget::ToggleFullScreen");
    if (m_content)
        SetFullScreenState(!m_content->isFullScreen());
}

bool FullScreenSupportWidget::eventFilter(QObject* object, QEvent* event)
{
    if (object == m_content && event->type() == QEvent::KeyPress && m_content->isFullScreen() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        LOG_ACTION("FullScreenSupportWidget: Esc key pressed");
        SetFullScreenState(false);
    }
    return false;
}

} // namespace Varnesk
