#pragma once

#include "SingleApplication.h"

#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QTranslator;

namespace Varnesk {

class ConfigService;
class OstrelMorvelSettings;

// The desktop program's application object: one running copy per user, owner of the
// process-wide services (settings, logger, network access manager, configuration service).
// Created on main's stack; the accessors may be read from any thread once Initialize() ran.
class OstrelMorvelApp : public SingleApplication
{
    Q_OBJECT
public:
    OstrelMorvelApp(int& argc, char** argv, bool initialize, QString domain, QString organisation,
                    QString application);
    ~OstrelMorvelApp() override;

    static OstrelMorvelApp* Instance();

    // Creates the services in their fixed order. Called once, before any use of them.
    void Initialize();

    OstrelMorvelSettings* GetSettings() const;
    ConfigService* GetConfigService() const;
    QNetworkAccessManager* GetNetworkAccessManager() const;
    QString GetCrashReportFilePath() const;

    // The first dump path of the first "--crash-report=" argument; empty without one.
    static QString extractCrashReportFilePath(QStringList arguments);
    // The application style sheet with its size, colour and font-size tokens replaced.
    static QString ReplaceStyleSheetTokens(QString styleSheet);

    void initLogger();
    void initStyleSheets();
    void initFonts();
    void InstallProjectsTranslator();
    void InstallTranslator(QString project, QString locale);
    QTranslator* GetTranslator(QString project, QString locale);
    QTranslator* GetTranslator(QString locale);
    void logApplicationSettings();

public slots:
    void cleanupHandler();

private:
    OstrelMorvelSettings* _settings = nullptr;
    QString _crashReportFilePath;
    QNetworkAccessManager* _networkAccessManager = nullptr;
    ConfigService* _configService = nullptr;
};

} // namespace Varnesk
