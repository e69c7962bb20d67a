/*
 * Sends the account request with a signed URL added to a copy of the caller's body, and translates
 * error replies. GenerateSignedUrl signs a parameter list and then writes the same list into the
 * query. HandleError looks at the first entry of the reply's details and turns two keys into
 * signals; for other replies it returns false.
 */
#include "SignUpRestRequest.h"

#include "private/ClientCredentials.h"
#include "ConfigService.h"
#include "Logger.h"
#include "OnlineServices.h"

#include <QDateTime>
#include <QOAuth1Signature>
#include <QRandomGenerator>
#include <QUrl>
#include <QVariantMap>

namespace Varnesk {

namespace {

// Four 32-bit words from the system's random source make 16 bytes, written as 32 hex digits.
QByteArray Nonce()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
}

} // namespace

SignUpRestRequest::SignUpRestRequest(QObject* parent)
    : RESTRequest(parent)
{
}

void SignUpRestRequest::SendRequest(const Json::Value& body)
{
    LOG_MESSAGE("Send request");
    Json::Value copy = body;
    copy["signed_url"] = GenerateSignedUrl().toStdString();
    RESTRequest::SendRequest(CSKey::kUserCreate, copy);
}

QString SignUpRestRequest::GenerateSignedUrl()
{
    ConfigService* config = OnlineServices::GetConfigService();
    const QString serviceUrl = config ? config->GetConfigValue(CSKey::kUserCreate) : QString();
    const QByteArray consumerKey = ClientCredentials::ConsumerKey();
    // One list feeds both the signature and the query, so a parameter added here is signed and
    // sent alike. Names must be unique: the map given to the signature keeps one value per name.
    QList<QPair<QByteArray, QByteArray>> items = {
        {"device_id", "NOT_PRESENT"},
        {"v", consumerKey},
        {"oauth_consumer_key", consumerKey},
        {"oauth_nonce", Nonce()},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", QByteArray::number(QDateTime::currentSecsSinceEpoch())},
        {"oauth_version", "1.0"},
    };

    QVariantMap parameters;
    for (const auto& item : items)
        parameters.insert(QString::fromLatin1(item.first), QString::fromUtf8(item.second));
    QByteArray secret = ClientCredentials::ConsumerSecret();
    QOAuth1Signature signature(QUrl(serviceUrl), QString::fromLatin1(secret), QString(),
                               QOAuth1Signature::HttpRequestMethod::Get, parameters);
    secret.fill('\0');
    // Appended after signing, because a signature cannot cover itself.
    items.append(qMakePair(QByteArray("oauth_signature"), signature.hmacSha1().toBase64()));

    // Values percent-encoded as OAuth 1.0 wants them: everything but the unreserved characters.
    QByteArray query;
    for (const auto& item : items) {
        if (!query.isEmpty())
            query.append('&');
        // Base64 may hold '+', '/' and '='; they become %2B, %2F and %3D, so that they are not
        // read as a space or a separator.
        query.append(QUrl::toPercentEncoding(QString::fromLatin1(item.first)) + '=' +
                     QUrl::toPercentEncoding(QString::fromUtf8(item.second)));
    }
    QUrl url(serviceUrl);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

bool SignUpRestRequest::HandleError(QNetworkReply::NetworkError, const Json::Value& body)
{
    LOG_TRACE(StyledJson(body));
    if (!body.isObject())
        return false;
    const Json::Value& details = body["details"];
    // Type checks come before the indexing, since jsoncpp rejects access to a value of the wrong
    // type. {"details":[{"key":"password"}]} passes them and ends in WeakPassword.
    if (!details.isArray() || details.empty() || !details[0].isObject())
        return false;
    const Json::Value& key = details[0]["key"];
    if (!key.isString())
        return false;
    const std::string text = key.asString();
    if (text == "user.email") {
        emit EmailAlreadyInUse();
        return true;
    }
    if (text == "password") {
        emit WeakPassword();
        return true;
    }
    LOG_ERROR("Error not handled: " + QString::fromStdString(text));
    return false;
}

} // namespace Varnesk
