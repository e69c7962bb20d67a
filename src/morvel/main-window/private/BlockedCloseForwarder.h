#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QPointer>

class QWidget;

namespace Varnesk {

// The application drops a window manager's close of a window that a modal dialog blocks, before
// the window sees it. While the progress window of a running job (a modal ProgressDialog) blocks
// the main window, its close must still reach the window, which asks its close question and ends
// the job when the answer is Yes: this filter sees the window manager's request come in from the
// X server and has the window close itself once the current event is done. Under other modal
// dialogs (a question, a file dialog) the close stays dropped. Does nothing on other platforms.
// Installed for its own life; main thread only.
class BlockedCloseForwarder : public QAbstractNativeEventFilter
{
public:
    explicit BlockedCloseForwarder(QWidget* window);
    ~BlockedCloseForwarder() override;
    BlockedCloseForwarder(const BlockedCloseForwarder&) = delete;
    BlockedCloseForwarder& operator=(const BlockedCloseForwarder&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

private:
    QPointer<QWidget> _window;
    // The atoms of the window manager's close request; 0 when they are not known.
    quint32 _protocols = 0;
    quint32 _deleteWindow = 0;
    bool _installed = false;
};

} // namespace Varnesk
