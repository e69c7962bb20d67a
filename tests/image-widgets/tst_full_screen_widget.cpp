// The container lifts its content into a full-screen window of its own and back.
#include "FullScreenSupportWidget.h"
#include "TestTime.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

using Varnesk::FullScreenSupportWidget;

// Counts the key presses that reach it.
class KeyCountingLabel : public QLabel
{
public:
    // Read directly by the tests. It goes up once per press, whatever the base class then does
    // with the event.
    int keyPresses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Counted before QLabel sees the event, so a press the label ignores still counts.
        ++keyPresses;
        QLabel::keyPressEvent(event);
    }
};

// Qt Test calls init() before and cleanup() after each test slot, so every test starts with a
// freshly shown window whose container holds the content. A test that destroys one of these
// objects itself must clear the matching pointer, or cleanup() would touch freed memory.
class TestFullScreenWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entersAndLeavesFullScreen();
    void changesOnlyWhenStateDiffers();
    void escapeLeavesFullScreenAndReachesContent();
    void shortcutToggles();
    void withoutContentNothingHappens();
    void destroyedWhileFullScreenRestoresWindow();

private:
    QMainWindow* m_window = nullptr;
    // Belongs to the window through the central widget's layout, so deleting the window deletes it
    // too.
    FullScreenSupportWidget* m_container = nullptr;
    // A child of the container while embedded, but without a parent while full screen.
    KeyCountingLabel* m_content = nullptr;
};

void TestFullScreenWidget::init()
{
    m_window = new QMainWindow;
    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->addWidget(new QLabel("above"));
    m_container = new FullScreenSupportWidget;
    column->addWidget(m_container);
    m_window->setCentralWidget(central);
    m_content = new KeyCountingLabel;
    m_content->setText("content");
    // A QLabel takes no keyboard focus by default.
    m_content->setFocusPolicy(Qt::StrongFocus);
    m_container->SetContentWidget(m_content);
    m_window->resize(400, 300);
    m_window->setWindowTitle("The program");
    m_window->show();
    // Waits for the window to be really on screen, as the tests check visibility and geometry.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// A failed check leaves its test early, so this can also meet content that is still a full-screen
// window.
void TestFullScreenWidget::cleanup()
{
    // The content is owned by the container only while it is inside it.
    if (m_content && m_content->parent() != m_container)
        delete m_content;
    // Takes the container and any embedded content with it, so the content's parent has to be read
    // before this.
    delete m_window;
    m_window = nullptr;
    m_content = nullptr;
}

void TestFullScreenWidget::entersAndLeavesFullScreen()
{
    QSignalSpy changes(m_container, SIGNAL(FullScreenStateChanged(bool)));
    // Taken while the window is still shown, because going full screen hides it.
    QScreen* screen = m_window->screen();

    m_container->SetFullScreenState(true);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.last().first().toBool(), true);
    QVERIFY(m_content->parent() == nullptr);
    QVERIFY(m_content->isWindow());
    QVERIFY(m_content->isFullScreen());
    QVERIFY(m_content->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(m_content->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Named as the window it stands for (WM_NAME, _NET_WM_NAME).
    QCOMPARE(m_content->windowTitle(), QString("The program"));
    QVERIFY(!m_window->isVisible());
    // The window system may apply the geometry later, so this polls instead of comparing once.
    QTRY_COMPARE(m_content->geometry(), screen->geometry());

    m_container->SetFullScreenState(false);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.last().first().toBool(), false);
    QCOMPARE(m_content->parentWidget(), static_cast<QWidget*>(m_container));
    QVERIFY(!m_content->isWindow());
    QVERIFY(!m_content->isFullScreen());
    // indexOf() gives -1 for a widget outside the layout, so 0 proves the content is laid out
    // again and not merely reparented.
    QCOMPARE(m_container->layout()->indexOf(m_content), 0);
    QVERIFY(m_content->isVisible());
    QVERIFY(m_window->isVisible());
}

void TestFullScreenWidget::changesOnlyWhenStateDiffers()
{
    QSignalSpy changes(m_container, SIGNAL(FullScreenStateChanged(bool)));
    // The container starts out windowed, so this asks for the state it already has.
    m_container->SetFullScreenState(false);
    QCOMPARE(changes.size(), 0);
    m_container->SetFullScreenState(true);
    // The repeated request must stay silent, which leaves the count at 1.
    m_container->SetFullScreenState(true);
    QCOMPARE(changes.size(), 1);
    m_container->ToggleFullScreen();
    QCOMPARE(changes.size(), 2);
    QVERIFY(!m_content->isFullScreen());
}

void TestFullScreenWidget::escapeLeavesFullScreenAndReachesContent()
{
    QSignalSpy changes(m_container, SIGNAL(FullScreenStateChanged(bool)));
    // While windowed, Escape is an ordinary key: no state change, and the label gets it.
    QTest::keyClick(m_content, Qt::Key_Escape);
    QCOMPARE(changes.size(), 0);
    QCOMPARE(m_content->keyPresses, 1);

    m_container->SetFullScreenState(true);
    QTest::keyClick(m_content, Qt::Key_Escape);
    // One signal for entering and one for the Escape that left.
    QCOMPARE(changes.size(), 2);
    QVERIFY(!m_content->isFullScreen());
    QVERIFY(m_window->isVisible());
    // The Escape that ends full screen is not swallowed, so the label counts it as its second
    // press.
    QCOMPARE(m_content->keyPresses, 2);
}

void TestFullScreenWidget::shortcutToggles()
{
    QAction* toggle = nullptr;
    // The action sits on the content itself, so it goes along into the full-screen window.
    for (QAction* action : m_content->actions()) {
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F))
            toggle = action;
    }
    QVERIFY(toggle);
    QSignalSpy changes(m_container, SIGNAL(FullScreenStateChanged(bool)));
    // trigger() runs the action without a key event, so the result does not depend on keyboard
    // focus.
    toggle->trigger();
    QVERIFY(m_content->isFullScreen());
    toggle->trigger();
    QVERIFY(!m_content->isFullScreen());
    QCOMPARE(changes.size(), 2);
}

void TestFullScreenWidget::withoutContentNothingHappens()
{
    // A stack object with a parent: it is destroyed at the end of this test, before cleanup()
    // deletes the window, so it is not deleted twice.
    FullScreenSupportWidget empty(m_window);
    QSignalSpy changes(&empty, SIGNAL(FullScreenStateChanged(bool)));
    empty.ToggleFullScreen();
    empty.SetFullScreenState(true);
    QCOMPARE(changes.size(), 0);
    QVERIFY(m_window->isVisible());

    // A content that was destroyed counts as none.
    delete m_content;
    // Keeps cleanup() from reading the deleted label.
    m_content = nullptr;
    QSignalSpy containerChanges(m_container, SIGNAL(FullScreenStateChanged(bool)));
    m_container->SetFullScreenState(true);
    QCOMPARE(containerChanges.size(), 0);
    QVERIFY(m_window->isVisible());
}

void TestFullScreenWidget::destroyedWhileFullScreenRestoresWindow()
{
    m_container->SetFullScreenState(true);
    QVERIFY(m_content->isFullScreen());
    QVERIFY(!m_window->isVisible());

    // A QPointer becomes null when its object is deleted, so the test can watch the content go
    // after its owner.
    QPointer<QWidget> content = m_content;
    delete m_container;
    m_container = nullptr;
    // The content is hidden at once, while the window's return and the content's deletion may need
    // the event loop, hence the polling below.
    QVERIFY(!content->isVisible());
    QTRY_VERIFY(m_window->isVisible());
    QTRY_VERIFY(content.isNull());
    m_content = nullptr;

    // Torn down together with its window: nothing is shown again.
    delete m_window;
    // Called by hand to build a second set, which replaces all three pointers, including the
    // window just deleted.
    init();
    m_container->SetFullScreenState(true);
    content = m_content;
    // The content has no parent at this point, so deleting the window reaches it only through the
    // container's destruction.
    delete m_window;
    m_window = nullptr;
    m_content = nullptr;
    QTRY_VERIFY(content.isNull());
}

QTEST_MAIN(TestFullScreenWidget)
#include "tst_full_screen_widget.moc"
