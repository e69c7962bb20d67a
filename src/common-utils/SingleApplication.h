#pragma once

#include <QApplication>
#include <QPointer>

namespace Varnesk {

class SingleInstanceGuard;

// A widget application of which one copy runs per user and identity. A later copy can
// send the running one a message; the running one then brings its activation window to
// the front when asked to, and answers whether it did.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    // claimIdentity false: a process that is not the program's running copy (a crash report
    // shown after a crash) leaves the identity to the program's next start.
    SingleApplication(const QString& identity, int& argc, char** argv, bool claimIdentity = true);
    ~SingleApplication() override;

    QString Identity() const;
    bool IsRunning() const;
    // *shown (when given): the running copy brought its activation window to the front.
    bool SendMessage(const QString& message, int timeoutMs, bool* shown = nullptr);
    // The running copy as its lock names it (see SingleInstanceGuard::LockHolder).
    bool RunningProcess(qint64* pid, QString* program) const;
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

private:
    // Announces the message and acts on it; true when the activation window came to the front.
    bool OnMessageReceived(const QString& message);

    SingleInstanceGuard* _guard = nullptr;
    QPointer<QWidget> _activationWindow;
    bool _activateOnMessage = false;
};

} // namespace Varnesk
