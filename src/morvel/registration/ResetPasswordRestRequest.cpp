/*
 * Translates ContentOperationNotPermittedError, Qt's error for HTTP status 405, into UnknownEmail;
 * other errors return false and count as not handled.
 */
#include "ResetPasswordRestRequest.h"

namespace Varnesk {

ResetPasswordRestRequest::ResetPasswordRestRequest(QObject* parent)
    : RESTRequest(parent)
{
}

bool ResetPasswordRestRequest::HandleError(QNetworkReply::NetworkError error, const Json::Value&)
{
    if (error != QNetworkReply::ContentOperationNotPermittedError)
        return false;
    emit UnknownEmail();
    return true;
}

} // namespace Varnesk
