/*
 * Joins a QApplication to a SingleInstanceGuard: identity, lock and sending calls pass straight to
 * the guard, while the window handling is done here. An incoming message goes from the guard to
 * OnMessageReceived, whose return value becomes the answer the sender gets. No window comes to the
 * front until SetActivationWindow has named one.
 */
#include "SingleApplication.h"

#include "Logger.h"
#include "SingleInstanceGuard.h"

#include <QWidget>

namespace Varnesk {

SingleApplication::SingleApplication(const QString& identity, int& argc, char** argv, bool claimIdentity)
    : QApplication(argc, argv)
{
    _guard = new SingleInstanceGuard(
        identity, claimIdentity ? SingleInstanceGuard::Claiming::Now : SingleInstanceGuard::Claiming::Later, this);
    // The guard may be listening already, but it serves connections from the event loop, so the
    // handler is in place before the first message.
    _guard->SetMessageHandler([this](const QString& message) { return OnMessageReceived(message); });
}

SingleApplication::~SingleApplication() = default;

QString SingleApplication::Identity() const
{
    return _guard->Identity();
}

bool SingleApplication::IsRunning() const
{
    return _guard->IsRunning();
}

bool SingleApplication::SendMessage(const QString& message, int timeoutMs, bool* shown)
{
    return _guard->SendMessage(message, timeoutMs, shown);
}

bool SingleApplication::RunningProcess(qint64* pid, QString* program) const
{
    return _guard->LockHolder(pid, program);
}

void SingleApplication::Release()
{
    _guard->Release();
}

bool SingleApplication::Reclaim()
{
    return _guard->Reclaim();
}

void SingleApplication::SetActivationWindow(QWidget* window, bool activateOnMessage)
{
    _activationWindow = window;
    _activateOnMessage = activateOnMessage;
}

QWidget* SingleApplication::ActivationWindow() const
{
    return _activationWindow;
}

void SingleApplication::ActivateWindow()
{
    if (!_activationWindow)
        return;
    // Clears only the minimised bit, so a maximised or full-screen window comes back as it was.
    _activationWindow->setWindowState(_activationWindow->windowState() & ~Qt::WindowMinimized);
    if (!_activationWindow->isVisible())
        _activationWindow->show();
    _activationWindow->raise();
    _activationWindow->activateWindow();
}

bool SingleApplication::OnMessageReceived(const QString& message)
{
    LOG_TRACE("Message from another instance: " + message);
    emit MessageReceived(message);
    // Without its window (not made yet, or gone) the sender learns that nothing came up.
    if (!_activateOnMessage || !_activationWindow)
        return false;
    ActivateWindow();
    return true;
}

} // namespace Varnesk
