// The dialogs' card look on a real X server: a plain 1 px border where no compositing manager
// runs (an X server alone, or with a plain window manager), the translucent margin with its
// shadow where one does. The test stands in for a compositing manager by owning the screen's
// "_NET_WM_CM_S<n>" selection with a window of its own, as a compositing manager does.
#include "DialogCardLook.h"
#include "PopUpDialog.h"
#include "ProgressDialog.h"
#include "TestTime.h"

#include <QGraphicsDropShadowEffect>
#include <QOpenGLWidget>
#include <QScreen>
#include <QX11Info>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace Varnesk;

namespace {

// Owns the compositing manager selection of the program's screen while it lives.
class CompositorStandIn
{
public:
    CompositorStandIn()
        : m_connection(QX11Info::connection())
    {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(QX11Info::appScreen());
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(name.size()), name.constData()), nullptr);
        if (!atom)
            return;
        m_selection = atom->atom;
        std::free(atom);
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, QX11Info::appRootWindow(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_connection, m_window, m_selection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

    ~CompositorStandIn()
    {
        if (m_window == XCB_WINDOW_NONE)
            return;
        // The selection goes with its owner window.
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }

    CompositorStandIn(const CompositorStandIn&) = delete;
    CompositorStandIn& operator=(const CompositorStandIn&) = delete;

private:
    xcb_connection_t* m_connection;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

// A property of an X window as bytes; empty when it has none.
QByteArray WindowProperty(xcb_window_t window, const QByteArray& name, xcb_atom_t type)
{
    xcb_connection_t* connection = QX11Info::connection();
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    if (!atom)
        return {};
    const xcb_atom_t property = atom->atom;
    std::free(atom);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    if (!reply)
        return {};
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

xcb_atom_t Atom(const QByteArray& name)
{
    xcb_connection_t* connection = QX11Info::connection();
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    const xcb_atom_t value = atom ? atom->atom : XCB_ATOM_NONE;
    std::free(atom);
    return value;
}

QString ScreenColour(const QWidget& window, QPoint local)
{
    const QPoint at = window.mapToGlobal(local);
    const QImage image = window.screen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
    return QColor(image.pixel(0, 0)).name();
}

} // namespace

class TestDialogCardLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cardLook_data();
    void cardLook();
    void popUpsBelongToTheirWindow();
};

void TestDialogCardLook::initTestCase()
{
    QVERIFY2(QX11Info::isPlatformX11(), "runs on an X server");
}

void TestDialogCardLook::cardLook_data()
{
    QTest::addColumn<bool>("compositor");
    // The stand-in first: the plain look after it shows that its end is seen.
    QTest::newRow("compositing manager") << true;
    QTest::newRow("no compositing manager") << false;
}

void TestDialogCardLook::cardLook()
{
    QFETCH(bool, compositor);
    std::unique_ptr<CompositorStandIn> standIn;
    if (compositor)
        standIn = std::make_unique<CompositorStandIn>();
    QCOMPARE(IsCompositingManagerRunning(), compositor);

    // Over a window with OpenGL content, as the pop-ups are over the program's player.
    QWidget window;
    window.setGeometry(50, 50, 800, 600);
    auto* video = new QOpenGLWidget(&window);
    video->setGeometry(0, 0, 800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PopUpDialog dialog(&window, "Title", "Message", "OK", "Cancel", PopUpDialog::DI_None);
    ProgressDialog progress(nullptr);
    // The progress window's size comes from its form until its text changes: the card fills it.
    QCOMPARE(progress.width(), compositor ? 15 + 480 + 15 : 1 + 480 + 1);
    for (QDialog* each : std::initializer_list<QDialog*>{&dialog, &progress}) {
        QCOMPARE(qobject_cast<QGraphicsDropShadowEffect*>(each->graphicsEffect()) != nullptr, compositor);
    }
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.width(), compositor ? 15 + 480 + 15 : 1 + 480 + 1);
    if (compositor)
        return;

    // What the X server shows: a grey line at the window's edges and the card right inside
    // it, no black frame.
    const int w = dialog.width();
    const int h = dialog.height();
    QTRY_COMPARE(ScreenColour(dialog, QPoint(0, h / 2)), QString("#b4b4b4"));
    QCOMPARE(ScreenColour(dialog, QPoint(w - 1, h / 2)), QString("#b4b4b4"));
    QCOMPARE(ScreenColour(dialog, QPoint(w / 2, h - 1)), QString("#b4b4b4"));
    QCOMPARE(ScreenColour(dialog, QPoint(w / 2, 0)), QString("#b4b4b4"));
    QCOMPARE(ScreenColour(dialog, QPoint(4, h - 4)), QString("#ffffff"));
    QCOMPARE(ScreenColour(dialog, QPoint(w - 4, h / 2)), QString("#ffffff"));
}

void TestDialogCardLook::popUpsBelongToTheirWindow()
{
    // Every pop-up is a dialog of the window it was opened over: the window manager keeps it
    // in front of that window (WM_TRANSIENT_FOR), and it names itself in both title
    // properties that window managers and task lists read.
    QWidget window;
    window.setWindowTitle("Main");
    window.setGeometry(50, 50, 800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PopUpDialog::ShowInfo(&window, "Library folder not found", "Message", "OK");
    auto* notice = window.findChild<PopUpDialog*>();
    QVERIFY(notice);
    QVERIFY(QTest::qWaitForWindowExposed(notice));
    // The notice holds its window until it is answered.
    QCOMPARE(notice->windowModality(), Qt::WindowModal);
    ProgressDialog progress(&window);
    progress.SetTitle("EXPORTING GPS DATA");
    progress.show();
    QVERIFY(QTest::qWaitForWindowExposed(&progress));

    const auto windowId = quint32(window.winId());
    const QList<QPair<QWidget*, QByteArray>> dialogs{{notice, "LIBRARY FOLDER NOT FOUND"},
                                                     {&progress, "EXPORTING GPS DATA"}};
    for (const auto& dialog : dialogs) {
        const auto id = xcb_window_t(dialog.first->winId());
        const QByteArray transientFor = WindowProperty(id, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
        QCOMPARE(transientFor.size(), 4);
        quint32 owner = 0;
        std::memcpy(&owner, transientFor.constData(), 4);
        QCOMPARE(owner, windowId);
        QCOMPARE(WindowProperty(id, "WM_NAME", XCB_ATOM_STRING), dialog.second);
        QVERIFY(WindowProperty(id, "_NET_WM_NAME", Atom("UTF8_STRING")).startsWith(dialog.second));
    }
    notice->accept();
    delete notice;
}

QTEST_MAIN(TestDialogCardLook)
#include "tst_dialogcardlook.moc"
