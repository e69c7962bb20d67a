#pragma once

#include <QApplication>
#include <QPointer>

namespace Varnesk {

class SingleInstanceGuard;

// A widget application of which one copy runs per user and identity. A later copy can
// send the running one a message; the running one then brings its activation window to
// the front when asked to.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(const QString& identity, int& argc, char** argv);
    ~SingleApplication() override;

    QString Identity() const;
    bool IsRunning() const;
    bool SendMessage(const QString& message, int timeoutMs);
    // Gives up the identity before the process ends (see SingleInstanceGuard::Release).
    void Release();
    // Claims the identity again after Release (see SingleInstanceGuard::Reclaim).
    bool Reclaim();

    void SetActivationWindow(QWidget* window, bool activateOnMessage = true);
    QWidget* ActivationWindow() const;

signals:
    void MessageReceived(QString message);

public slots:
    // Restores the activation window from the minimised state, raises and activates it.
    void ActivateWindow();

private slots:
    void OnMessageReceived(QString message);

private:
    SingleInstanceGuard* m_guard = nullptr;
    QPointer<QWidget> m_activationWindow;
    bool m_activateOnMessage = false;
};

} // namespace Varnesk
