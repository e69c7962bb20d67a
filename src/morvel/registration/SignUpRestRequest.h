#pragma once

#include "RESTRequest.h"

#include <QString>

namespace Varnesk {

// Creates an account. The body gets a "signed_url": the service's URL signed with the
// program's OAuth 1.0 client credentials, so that the service knows the program.
class SignUpRestRequest : public RESTRequest
{
    Q_OBJECT
public:
    explicit SignUpRestRequest(QObject* parent);

    void SendRequest(const Json::Value& body);
    // The service URL with "device_id", "v" and the OAuth 1.0 protocol parameters (HMAC-SHA1
    // over GET, no token) as its query; a fresh time stamp and nonce each time.
    QString GenerateSignedUrl();
    bool HandleError(QNetworkReply::NetworkError error, const Json::Value& body) override;

signals:
    void EmailAlreadyInUse();
    void WeakPassword();
};

} // namespace Varnesk
