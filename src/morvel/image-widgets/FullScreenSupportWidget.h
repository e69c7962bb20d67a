#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace Varnesk {

// Container that can lift its one content widget out of the window into a frameless
// full-screen window of its own and put it back. The window it belongs to is hidden
// while the content is full screen. Ctrl+Shift+F toggles; Escape leaves full screen.
class FullScreenSupportWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FullScreenSupportWidget(QWidget* parent = nullptr);
    ~FullScreenSupportWidget() override;

    // Called once by the owner; the container becomes the content's parent.
    void SetContentWidget(QWidget* w);

    bool eventFilter(QObject* object, QEvent* event) override;

signals:
    void FullScreenStateChanged(bool fullScreen);

public slots:
    void SetFullScreenState(bool fullScreen);
    void ToggleFullScreen();

private:
    QHBoxLayout* _layout = nullptr;
    QPointer<QWidget> _content;
    // The top-level window hidden while the content is full screen.
    QPointer<QWidget> _window;
};

} // namespace Varnesk
