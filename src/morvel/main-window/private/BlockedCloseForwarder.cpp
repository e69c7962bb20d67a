/*
 * Watches the application's raw X11 events for a close request to one window and, when a progress
 * window blocks that window, closes it from the event loop. The constructor looks up two atoms and
 * installs the filter only when both are known. The filter returns false on every path, so no
 * event is held back from the application.
 */
#include "BlockedCloseForwarder.h"

#include "Logger.h"
#include "ProgressDialog.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Varnesk {

namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const QByteArray& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    // xcb hands the reply over as malloc'd memory, to be released with free().
    std::free(reply);
    return atom;
}

} // namespace

BlockedCloseForwarder::BlockedCloseForwarder(QWidget* window)
    : _window(window)
{
    if (!QX11Info::isPlatformX11() || !QX11Info::connection() || !QCoreApplication::instance())
        return;
    _protocols = InternAtom(QX11Info::connection(), "WM_PROTOCOLS");
    _deleteWindow = InternAtom(QX11Info::connection(), "WM_DELETE_WINDOW");
    if (_protocols == XCB_ATOM_NONE || _deleteWindow == XCB_ATOM_NONE)
        return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    _installed = true;
}

BlockedCloseForwarder::~BlockedCloseForwarder()
{
    // The application object may be gone before this one.
    if (_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool BlockedCloseForwarder::nativeEventFilter(const QByteArray& eventType, void* message, long* /*result*/)
{
    if (eventType != "xcb_generic_event_t" || !_window)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, as a window manager's request is: 161 &
    // 0x7f gives 33, XCB_CLIENT_MESSAGE.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->format != 32 || request->type != _protocols || request->data.data32[0] != _deleteWindow)
        return false;
    // internalWinId() gives 0 while there is no native window; winId() would create one.
    const WId window = _window->internalWinId();
    if (!window || request->window != xcb_window_t(window))
        return false;
    // Only a close that the application would drop: a job's progress window blocks the window.
    QWidget* modal = QApplication::activeModalWidget();
    if (!qobject_cast<ProgressDialog*>(modal) || modal == _window)
        return false;
    LOG_ACTION("MainWindow: closed by the window manager while a progress window is open.");
    QPointer<QWidget> target = _window;
    // With the window as its context, the call is dropped if the window dies first.
    QTimer::singleShot(0, _window.data(), [target]() {
        if (target)
            target->close();
    });
    // The application goes on to drop the request as before.
    return false;
}

} // namespace Varnesk
