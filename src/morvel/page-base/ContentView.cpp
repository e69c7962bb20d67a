/*
 * Supplies the default behaviour of a content page: it holds a few values for its owner and turns
 * key and mouse input into virtual calls and signals. Keys lead to GoBack, SelectAll, DeselectAll
 * or DeleteSelected, of which only GoBack does something here, so a page overrides those that make
 * sense for it.
 */
#include "ContentView.h"

#include "Logger.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace Varnesk {

ContentView::ContentView(bool interruptAllowed, QWidget* parent)
    : QWidget(parent)
    , _interruptAllowed(interruptAllowed)
{
}

bool ContentView::IsInterruptAllowed() const
{
    return _interruptAllowed;
}

void ContentView::SetInterruptAllowed(bool allowed)
{
    _interruptAllowed = allowed;
}

QString ContentView::GetFileInUse() const
{
    return _fileInUse;
}

void ContentView::SetFileInUse(const QString& path)
{
    _fileInUse = path;
}

void ContentView::SetSideMenuButton(QPushButton* button)
{
    _sideMenuButton = button;
}

QPushButton* ContentView::GetSideMenuButton() const
{
    return _sideMenuButton;
}

void ContentView::OnShowingContentView()
{
    LOG_TRACE(QString("OnShowingContentView : %1 view").arg(GetViewName()));
    // Key presses go to the focused widget, so the shortcuts in keyPressEvent work as soon as the
    // page is shown.
    setFocus(Qt::OtherFocusReason);
}

void ContentView::OnPopContentView()
{
}

bool ContentView::DeleteAfterPop() const
{
    return false;
}

void ContentView::EndWork()
{
}

// Only asks: the page stays where it is until a receiver of Back acts on the signal.
void ContentView::GoBack()
{
    LOG_TRACE("Back requested");
    emit Back(this);
}

void ContentView::SelectAll()
{
}

void ContentView::DeselectAll()
{
}

void ContentView::DeleteSelected()
{
}

void ContentView::mousePressEvent(QMouseEvent* event)
{
    LOG_ACTION("ContentView::mousePressEvent");
    emit BackgroundClicked();
    QWidget::mousePressEvent(event);
}

// Modifiers are compared for equality, so Ctrl+Shift+A reaches DeselectAll and not SelectAll, and
// Shift+Backspace triggers nothing.
void ContentView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->key() == Qt::Key_Backspace && modifiers == Qt::NoModifier)
        GoBack();
    else if (event->key() == Qt::Key_Backspace && modifiers == Qt::ControlModifier)
        DeleteSelected();
    else if (event->key() == Qt::Key_A && modifiers == Qt::ControlModifier)
        SelectAll();
    else if (event->key() == Qt::Key_A && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        DeselectAll();
    // Also for the keys handled above: the key goes on to the parent as unhandled.
    QWidget::keyPressEvent(event);
}

} // namespace Varnesk
