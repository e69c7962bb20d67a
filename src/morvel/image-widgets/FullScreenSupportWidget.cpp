#include "FullScreenSupportWidget.h"

#include "Logger.h"
#include "WidgetUtils.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>

namespace Varnesk {

FullScreenSupportWidget::FullScreenSupportWidget(QWidget* parent)
    : QWidget(parent), _layout(new QHBoxLayout)
{
    _layout->setSpacing(0);
    _layout->setContentsMargins(0, 0, 0, 0);
}

FullScreenSupportWidget::~FullScreenSupportWidget()
{
    // Going away while the content is out in its own full-screen window: that window
    // would stay on top of everything with the program's window hidden behind it, and
    // nothing left to bring either back. Close it and show the window again.
    if (_content && _content->parentWidget() != this) {
        _content->removeEventFilter(this);
        _content->hide();
        _content->deleteLater();
        // Queued: when the window itself is being torn down it must not be shown, and a
        // queued call to it is dropped with it.
        if (_window && _window != this)
            QMetaObject::invokeMethod(_window.data(), &QWidget::show, Qt::QueuedConnection);
    }
    // Until a content is set the layout is not installed and belongs to no widget.
    if (layout() != _layout)
        delete _layout;
}

void FullScreenSupportWidget::SetContentWidget(QWidget* w)
{
    _content = w;
    w->setParent(this);
    _layout->addWidget(w);
    w->installEventFilter(this);

    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(action, &QAction::triggered, this, &FullScreenSupportWidget::ToggleFullScreen);
    w->addAction(action);

    setLayout(_layout);
}

void FullScreenSupportWidget::SetFullScreenState(bool fullScreen)
{
    if (!_content || _content->isFullScreen() == fullScreen)
        return;

    if (!fullScreen) {
        _content->showNormal();
        _content->setParent(this, Qt::Widget);
        _layout->addWidget(_content);
        // Re-parenting hides a widget: show it in its place again.
        _content->show();
        if (_window)
            _window->show();
        emit FullScreenStateChanged(false);
        return;
    }

    _window = WidgetUtils::GetTopWidget(this);
    QScreen* screen = _content->screen();
    if (_window)
        _window->hide();
    _layout->removeWidget(_content);
    _content->setParent(nullptr);
    if (screen)
        _content->setGeometry(screen->geometry());
    _content->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // A window of its own meanwhile: it carries the program window's title.
    if (_window)
        _content->setWindowTitle(_window->windowTitle());
    _content->showFullScreen();
    emit FullScreenStateChanged(true);
}

void FullScreenSupportWidget::ToggleFullScreen()
{
    LOG_ACTION("FullScreenSupportWidget::ToggleFullScreen");
    if (_content)
        SetFullScreenState(!_content->isFullScreen());
}

bool FullScreenSupportWidget::eventFilter(QObject* object, QEvent* event)
{
    if (object == _content && event->type() == QEvent::KeyPress && _content->isFullScreen() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        LOG_ACTION("FullScreenSupportWidget: Esc key pressed");
        SetFullScreenState(false);
    }
    return false;
}

} // namespace Varnesk
