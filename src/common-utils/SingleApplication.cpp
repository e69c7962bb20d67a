#include "SingleApplication.h"

#include "Logger.h"
#include "SingleInstanceGuard.h"

#include <QWidget>

namespace Varnesk {

SingleApplication::SingleApplication(const QString& identity, int& argc, char** argv, bool claimIdentity)
    : QApplication(argc, argv)
{
    m_guard = new SingleInstanceGuard(
        identity, claimIdentity ? SingleInstanceGuard::Claiming::Now : SingleInstanceGuard::Claiming::Later, this);
    m_guard->SetMessageHandler([this](const QString& message) { return OnMessageReceived(message); });
}

SingleApplication::~SingleApplication() = default;

QString SingleApplication::Identity() const
{
    return m_guard->Identity();
}

bool SingleApplication::IsRunning() const
{
    return m_guard->IsRunning();
}

bool SingleApplication::SendMessage(const QString& message, int timeoutMs, bool* shown)
{
    return m_guard->SendMessage(message, timeoutMs, shown);
}

bool SingleApplication::RunningProcess(qint64* pid, QString* program) const
{
    return m_guard->LockHolder(pid, program);
}

void SingleApplication::Release()
{
    m_guard->Release();
}

bool SingleApplication::Reclaim()
{
    return m_guard->Reclaim();
}

void SingleApplication::SetActivationWindow(QWidget* window, bool activateOnMessage)
{
    m_activationWindow = window;
    m_activateOnMessage = activateOnMessage;
}

QWidget* SingleApplication::ActivationWindow() const
{
    return m_activationWindow;
}

void SingleApplication::ActivateWindow()
{
    if (!m_activationWindow)
        return;
    m_activationWindow->setWindowState(m_activationWindow->windowState() & ~Qt::WindowMinimized);
    if (!m_activationWindow->isVisible())
        m_activationWindow->show();
    m_activationWindow->raise();
    m_activationWindow->activateWindow();
}

bool SingleApplication::OnMessageReceived(const QString& message)
{
    LOG_TRACE("Message from another instance: " + message);
    emit MessageReceived(message);
    // Without its window (not made yet, or gone) the sender learns that nothing came up.
    if (!m_activateOnMessage || !m_activationWindow)
        return false;
    ActivateWindow();
    return true;
}

} // namespace Varnesk
