#pragma once

#include "Camera.h"

#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

namespace Varnesk {

// Keeps the camera's GPS-fix data current on its card. For now it never downloads, so it
// never becomes ready and copies nothing.
class EphemraUpdater : public QObject
{
    Q_OBJECT
public:
    // A null manager means the application's one; it is not owned.
    explicit EphemraUpdater(QNetworkAccessManager* manager);

    void DownloadUpdate(const QUrl& url);
    bool IsUpdateReady() const;

public slots:
    void UpdateCamera(Camera camera);

signals:
    void UpdateReady();

private:
    QNetworkAccessManager* m_manager;
};

} // namespace Varnesk
