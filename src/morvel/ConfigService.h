#pragma once

#include <QObject>

class QNetworkAccessManager;

namespace Varnesk {

// Knows the addresses of the online services. For now it holds no document.
class ConfigService : public QObject
{
    Q_OBJECT
public:
    ConfigService(QNetworkAccessManager* manager, QObject* parent);

    void Init();

private:
    QNetworkAccessManager* m_networkAccessManager = nullptr;
};

} // namespace Varnesk
