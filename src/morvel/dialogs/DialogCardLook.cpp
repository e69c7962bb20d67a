#include "DialogCardLook.h"

#include <QDialog>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Varnesk {

namespace {

const QColor KBorderColor(0xb4, 0xb4, 0xb4);

// Paints the plain look: the whole window opaque white with a grey 1 px line along its edge;
// the form lies inside the line.
class CardBorder : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            QPainter painter(widget);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(widget->rect(), Qt::white);
            painter.setPen(KBorderColor);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(widget->rect().adjusted(0, 0, -1, -1));
        }
        return false;
    }
};

bool X11SelectionHasOwner(const QByteArray& name)
{
    xcb_connection_t* connection = QX11Info::connection();
    if (!connection)
        return false;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    // An atom nobody has named yet has no owner either.
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner)
        return false;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

} // namespace

bool IsCompositingManagerRunning()
{
    if (QX11Info::isPlatformX11())
        return X11SelectionHasOwner("_NET_WM_CM_S" + QByteArray::number(QX11Info::appScreen()));
    // Wayland compositors always blend; other platforms (offscreen) have none.
    return QGuiApplication::platformName().startsWith("wayland");
}

void ApplyDialogCardLook(QDialog* dialog)
{
    // A dialog, not a plain window: the window manager keeps it in front of the window it
    // belongs to (WM_TRANSIENT_FOR), whatever is clicked in that window.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::FramelessWindowHint |
                           Qt::CustomizeWindowHint);
    // Translucent in both looks: a window over one that shows OpenGL content reaches the screen
    // on X servers without a compositing manager only through the server's own composition of
    // windows with an alpha channel. The plain look paints every pixel opaque.
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    if (IsCompositingManagerRunning()) {
        auto* shadow = new QGraphicsDropShadowEffect(dialog);
        shadow->setBlurRadius(15);
        shadow->setOffset(0, 5);
        dialog->setGraphicsEffect(shadow);
        return;
    }
    if (QLayout* layout = dialog->layout()) {
        // The window loses the shadow's margin, the form keeps its size.
        const QMargins margins = layout->contentsMargins();
        layout->setContentsMargins(1, 1, 1, 1);
        dialog->resize(dialog->width() - (margins.left() + margins.right() - 2),
                       dialog->height() - (margins.top() + margins.bottom() - 2));
    }
    dialog->installEventFilter(new CardBorder(dialog));
}

} // namespace Varnesk
