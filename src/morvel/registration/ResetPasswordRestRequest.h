#pragma once

#include "RESTRequest.h"

namespace Varnesk {

// Starts a password reset, sent with RESTRequest::SendRequest(CSKey::kResetPassword, body);
// an address the service does not know is UnknownEmail().
class ResetPasswordRestRequest : public RESTRequest
{
    Q_OBJECT
public:
    explicit ResetPasswordRestRequest(QObject* parent);

    bool HandleError(QNetworkReply::NetworkError error, const Json::Value& body) override;

signals:
    void UnknownEmail();
};

} // namespace Varnesk
