#include "SingleApplication.h"

#include "Logger.h"
#include "SingleInstanceGuard.h"

#include <QWidget>

namespace Varnesk {

SingleApplication::SingleApplication(const QString& identity, int& argc, char** argv)
    : QApplication(argc, argv)
{
    m_guard = new SingleInstanceGuard(identity, this);
    connect(m_guard, &SingleInstanceGuard::MessageReceived, this, &SingleApplication::OnMessageReceived);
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

bool SingleApplication::SendMessage(const QString& message, int timeoutMs)
{
    return m_guard->SendMessage(message, timeoutMs);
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

void SingleApplication::OnMessageReceived(QString message)
{
    LOG_TRACE("Message from another instance: " + message);
    emit MessageReceived(message);
    if (m_activateOnMessage)
        ActivateWindow();
}

} // namespace Varnesk
