/*
 * Opens the main window and leaves the later start-up work to the event loop. With --self-test
 * among the arguments, that deferred step schedules a close, so the window goes away without a
 * user.
 */
#include "MainWindow.h"

#include "Logger.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

namespace Varnesk {

namespace {
// Delay after the deferred start before a self-test run closes the window.
constexpr int KSelfTestCloseDelayMs = 500;
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle("Korvane Ostrel Morvel");
    resize(1280, 800);
    // A zero timer fires only once the event loop runs, after the constructor has finished.
    QTimer::singleShot(0, this, SLOT(LateInitialize()));
}

MainWindow::~MainWindow() = default;

void MainWindow::Show()
{
    show();
}

void MainWindow::LateInitialize()
{
    LOG_TRACE("MainWindow::LateInitialize");
    if (QCoreApplication::arguments().contains("--self-test"))
        QTimer::singleShot(KSelfTestCloseDelayMs, this, SLOT(CloseWithoutPrompt()));
}

void MainWindow::CloseWithoutPrompt()
{
    // Set before close(), because closeEvent runs inside that call and reads it.
    m_closeWithoutPrompt = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    LOG_TRACE(m_closeWithoutPrompt ? "Main window closed without prompt." : "Main window closed.");
    event->accept();
}

} // namespace Varnesk
