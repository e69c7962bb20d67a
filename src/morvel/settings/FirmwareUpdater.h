#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace Varnesk {

// Finds and copies new camera firmware. For now it only keeps its manifest address; it
// never downloads.
class FirmwareUpdater : public QObject
{
    Q_OBJECT
public:
    // A null manager means the application's one; it is not owned.
    FirmwareUpdater(QString manifestUrl, QNetworkAccessManager* manager);

    QString GetManifestUrl() const;

private:
    QString m_manifestUrl;
    QNetworkAccessManager* m_manager;
};

} // namespace Varnesk
