#pragma once

#include "RESTRequest.h"

namespace Varnesk {

// Logs a user in; the service's refusal of the credentials is InvalidCredentials().
class LogInRestRequest : public RESTRequest
{
    Q_OBJECT
public:
    explicit LogInRestRequest(QObject* parent);

    void SendRequest(const Json::Value& body);
    bool HandleError(QNetworkReply::NetworkError error, const Json::Value& body) override;

signals:
    void InvalidCredentials();
};

} // namespace Varnesk
