/*
 * Posts the login body through the base class and singles out one reply error as refused
 * credentials.
 */
#include "LogInRestRequest.h"

#include "ConfigService.h"
#include "Logger.h"

namespace Varnesk {

LogInRestRequest::LogInRestRequest(QObject* parent)
    : RESTRequest(parent)
{
}

void LogInRestRequest::SendRequest(const Json::Value& body)
{
    LOG_TRACE("Send request");
    RESTRequest::SendRequest(CSKey::kAuthenticateUser, body);
}

bool LogInRestRequest::HandleError(QNetworkReply::NetworkError error, const Json::Value&)
{
    LOG_TRACE("Handle error: " + QString::number(static_cast<int>(error)));
    // Qt reports HTTP status 405 as this error. For others, false makes the base class emit
    // Failed().
    if (error != QNetworkReply::ContentOperationNotPermittedError)
        return false;
    emit InvalidCredentials();
    return true;
}

} // namespace Varnesk
