#pragma once

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>

#include <json/value.h>

class QNetworkAccessManager;

namespace Varnesk {

class OstrelMorvelSettings;

// Keys of the configuration document.
namespace CSKey {
extern const char* const kFirmware;
extern const char* const kEphemeris;
extern const char* const kDesktopSoftware;
extern const char* const kAnonFileUpload;
extern const char* const kUserCreate;
extern const char* const kAuthenticateUser;
extern const char* const kResetPassword;
extern const char* const kUserRegisterPoll;
} // namespace CSKey

// Placeholders inside the document's values.
namespace CSParamName {
extern const char* const kProductId;
extern const char* const kDays;
extern const char* const kProductName;
} // namespace CSParamName

// What the program puts in place of the placeholders.
namespace CSParamValue {
extern const char* const kCameraProductId;
extern const char* const kDays;
extern const char* const kMorvelProductName;
} // namespace CSParamValue

// Adds the program's own CA certificate to the CA certificates every SSL socket trusts.
void SetDefaultCaCertificates();
// Parses the text of the bytes up to their first NUL byte (comments allowed).
bool GetJSONString(const QByteArray& bytes, Json::Value& value);

// Knows where the online services are: holds the configuration document (a flat JSON
// object of strings), loaded from the last download or the built-in document of the
// selected environment, and refreshed from the configuration service at start and for
// every connected camera. Main thread only.
class ConfigService : public QObject
{
    Q_OBJECT
public:
    static const char* const kConfigTypeProd;
    static const char* const kConfigTypePreprod;
    static const char* const kConfigTypeTest;
    static const char* const kDefaultConfigType;
    static const char* const kCachedConfigJsonFilename;
    static const char* const kDefaultConfigJsonResPath;
    static const char* const kProdConfigServiceUrl;
    static const char* const kPreProdConfigServiceUrl;
    static const char* const kTestConfigServiceUrl;

    // Neither the manager nor the settings are owned.
    ConfigService(QNetworkAccessManager* manager, OstrelMorvelSettings* settings, QObject* parent);

    // The whole configuration download, from request to last byte.
    static constexpr int KDefaultDownloadDeadlineMs = 60 * 1000;

    void Init();
    // For tests: the deadline of the downloads started from now on.
    void SetDownloadDeadline(int milliseconds) { _downloadDeadlineMs = milliseconds; }

    // The document's text for the key with every placeholder replaced; a null text for a
    // missing key, a value that is not a text, or a document that is not an object.
    QString GetConfigValue(const char* key, const char* placeholder = nullptr,
                           const char* replacement = nullptr) const;
    bool IsConfigTypeTest();
    bool IsConfigTypePreprod();
    void TrackCameraUsage(QString serialNumber, QString firmwareVersion, QString productId);

    QString GetConfigType();
    QString GetDefaultConfigUrl();
    void SetDefaultConfig();
    void UpdateConfig();
    void CacheConfigJson(const QByteArray& bytes);

private slots:
    void OnConfigReply();
    void OnReplyData();
    void OnReplyError(QNetworkReply::NetworkError code);
    void OnSslErrors(QList<QSslError> errors);

private:
    QString CachedConfigPath();

    QNetworkAccessManager* _networkAccessManager = nullptr;
    OstrelMorvelSettings* _settings = nullptr;
    Json::Value _document;
    QString _configType;
    bool _configReceived = false;
    int _downloadDeadlineMs = KDefaultDownloadDeadlineMs;
};

} // namespace Varnesk
