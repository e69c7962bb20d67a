#pragma once

#include <QCoreApplication>
#include <QString>

class QSettings;

namespace Varnesk {

class Logger;
class SingleInstanceGuard;

// The helper program's application object: one running copy per user and identity, owner
// of the helper's logger and of its read-only view of the desktop program's settings store.
class MorvelTandrelApplication : public QCoreApplication
{
    Q_OBJECT
public:
    // The single-instance identity is domain, organisation and application joined by single
    // blanks; the three also become the application's organisation domain, organisation
    // name and application name.
    MorvelTandrelApplication(int& argc, char** argv, QString domain, QString organisation, QString application);
    ~MorvelTandrelApplication() override;

    QString Identity() const;
    // True when another process holds this identity.
    bool IsRunning() const;

    // Creates the logger (unless the process has one already) and opens the desktop
    // program's settings store. Called once, before the camera monitor exists.
    void Initialize();

    // The desktop program's settings store; null before Initialize(). Never written.
    QSettings* GetSettings() const;

    // The start banner of the helper's log.
    static QString StartBanner();

private:
    Logger* _logger = nullptr;
    QSettings* _settings = nullptr;
    SingleInstanceGuard* _guard = nullptr;
};

} // namespace Varnesk
