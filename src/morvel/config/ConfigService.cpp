/*
 * Finds where the online services are by holding one JSON document and answering lookups in it. At
 * start the document comes from the copy cached by an earlier download, or else from a built-in
 * resource, and a download is then started that may replace it later through the event loop. The
 * chosen environment (test, preprod or prod) decides the cache file, the built-in resource and the
 * download address together. A downloaded document is taken over and cached once it parses as an
 * object, and from then on this object ignores further replies.
 */
#include "ConfigService.h"

#include "JsonNesting.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "OstrelMorvelSettings.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSettings>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <json/reader.h>

#include <memory>

namespace Varnesk {

namespace CSKey {
const char* const kFirmware = "service:firmware";
const char* const kEphemeris = "service:ephemeris";
const char* const kDesktopSoftware = "service:desktop_software";
const char* const kAnonFileUpload = "service:anon_file_upload";
const char* const kUserCreate = "service:user_create";
const char* const kAuthenticateUser = "service:auth_user";
const char* const kResetPassword = "service:start_password_reset";
const char* const kUserRegisterPoll = "service:user_register_poll";
} // namespace CSKey

namespace CSParamName {
// The braces are part of the text: GetConfigValue searches for the whole of it and respects case,
// so "{days}" in a document would stay as it is.
const char* const kProductId = "{PRODUCT_ID}";
const char* const kDays = "{DAYS}";
const char* const kProductName = "{PRODUCT_NAME}";
} // namespace CSParamName

namespace CSParamValue {
const char* const kCameraProductId = "220D10EB";
const char* const kDays = "3";
const char* const kMorvelProductName = "KorvaneOstrelMorvel";
} // namespace CSParamValue

const char* const ConfigService::kConfigTypeProd = "prod";
const char* const ConfigService::kConfigTypePreprod = "preprod";
const char* const ConfigService::kConfigTypeTest = "test";
const char* const ConfigService::kDefaultConfigType = "prod";
// %1 takes the environment, as in "config-preprod.json". Each environment has a cache file of its
// own, so switching from one to another does not load the wrong document.
const char* const ConfigService::kCachedConfigJsonFilename = "config-%1.json";
const char* const ConfigService::kDefaultConfigJsonResPath = ":/resources/defaultConfigServices.%1.json";
const char* const ConfigService::kProdConfigServiceUrl = "https://config.korvane.example/service/config/config.json";
const char* const ConfigService::kPreProdConfigServiceUrl =
    "https://config.preprod.korvane.example/service/config/config.json";
const char* const ConfigService::kTestConfigServiceUrl =
    "https://config.test.korvane.example/service/config/config.json";

namespace {

const char KPrefsFileName[] = "prefs.ini";
const char KPrefsConfKey[] = "conf";
const char KCaCertificatePath[] = ":/resources/KV_root_cert.pem";
const char KClientName[] = "desktop";
const char KAppVersionPrefix[] = "cm";
const char KAppProductId[] = "8001";

// Gives the bytes before the first NUL, so "ab\0cd" becomes "ab"; without a NUL the whole array
// comes back.
QByteArray UpToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

QString DataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Deeper nesting than this is no configuration document. The parser recurses once per
// level and throws past its own stack limit, so such text never reaches it.
constexpr int KMaxConfigDepth = 64;
// A configuration document is a few kilobytes; a reply growing past this is dropped.
constexpr qint64 KMaxConfigReplyBytes = 1024 * 1024;

} // namespace

void SetDefaultCaCertificates()
{
    // The list is process-wide and keeps one copy of a certificate: reading and comparing
    // it again at every download is work for nothing.
    static bool sAdded = false;
    if (sAdded)
        return;
    // Set before the file is opened: a certificate that cannot be read is logged once and not
    // tried again in this process.
    sAdded = true;
    QFile file(KCaCertificatePath);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR(QString("Cannot read CA certificate ") + KCaCertificatePath);
        return;
    }
    const QSslCertificate certificate(file.readAll(), QSsl::Pem);
    // QSslSocket's form adds to the process-wide list and keeps the system's root
    // certificates loaded on demand; the QSslConfiguration form would switch them off.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QSslSocket::addDefaultCaCertificate(certificate);
    QT_WARNING_POP
}

// False means the text is nested too deeply or is not JSON. A bare number or string also passes as
// a document, so a caller that needs keys has to test isObject() itself, as OnConfigReply does.
bool GetJSONString(const QByteArray& bytes, Json::Value& value)
{
    const QByteArray text = UpToNul(bytes);
    if (JsonNesting::Depth(text) > KMaxConfigDepth) {
        LOG_WARNING(QString("Service configuration nested deeper than %1 levels").arg(KMaxConfigDepth));
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    // Comments are accepted in the text but not attached to the parsed values, as nothing here
    // reads them back.
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.constData(), text.constData() + text.size(), &value, &errors);
}

ConfigService::ConfigService(QNetworkAccessManager* manager, OstrelMorvelSettings* settings, QObject* parent)
    : QObject(parent), _networkAccessManager(manager), _settings(settings)
{
}

// The order matters: the local document answers lookups at once, while the download finishes later
// or not at all.
void ConfigService::Init()
{
    SetDefaultConfig();
    UpdateConfig();
}

QString ConfigService::GetConfigValue(const char* key, const char* placeholder, const char* replacement) const
{
    LOG_ASSERT(QThread::currentThread() == this->thread());
    // Only an object has keys: anything else answers every key with a null text.
    if (!key || !_document.isObject())
        return QString();
    // In a const method this is the const operator[], which answers a missing key with a null
    // value; the non-const one would insert the key into the document.
    const Json::Value& value = _document[key];
    if (!value.isString())
        return QString();
    QString text = QString::fromStdString(value.asString());
    // Every occurrence is replaced: with "{DAYS}" and "3", "days={DAYS}" becomes "days=3". A null
    // replacement takes the placeholder out.
    if (placeholder)
        text.replace(QString::fromUtf8(placeholder), replacement ? QString::fromUtf8(replacement) : QString(),
                     Qt::CaseSensitive);
    return text;
}

bool ConfigService::IsConfigTypeTest()
{
    return GetConfigType() == kConfigTypeTest;
}

bool ConfigService::IsConfigTypePreprod()
{
    return GetConfigType() == kConfigTypePreprod;
}

// The camera is stored first because UpdateConfig reads it back from the settings to build its
// query. Without settings the request goes out with no camera data.
void ConfigService::TrackCameraUsage(QString serialNumber, QString firmwareVersion, QString productId)
{
    if (_settings)
        _settings->SetLastConnectedCamera(serialNumber, firmwareVersion, productId);
    UpdateConfig();
}

// Read from prefs.ini at the first call and kept afterwards, so an edit of that file has no effect
// on an object that has already answered.
QString ConfigService::GetConfigType()
{
    if (!_configType.isEmpty())
        return _configType;
    const QString prefsPath = QDir(DataFolder()).filePath(KPrefsFileName);
    if (QFile::exists(prefsPath)) {
        const QSettings prefs(prefsPath, QSettings::IniFormat);
        if (prefs.contains(KPrefsConfKey)) {
            const QString conf = prefs.value(KPrefsConfKey, kDefaultConfigType).toString();
            // The constant is kept, not the user's spelling: "PreProd" is stored as "preprod".
            // File names and the exact comparisons in IsConfigTypeTest and IsConfigTypePreprod
            // depend on that.
            for (const char* type : {kConfigTypeTest, kConfigTypePreprod, kConfigTypeProd}) {
                if (conf.compare(type, Qt::CaseInsensitive) == 0)
                    _configType = type;
            }
        }
    }
    // Reached without a type when the file or the key is missing or the value is unknown;
    // "staging", for example, ends up as "prod".
    if (_configType.isEmpty())
        _configType = kDefaultConfigType;
    return _configType;
}

QString ConfigService::GetDefaultConfigUrl()
{
    const QString type = GetConfigType();
    if (type.compare(kConfigTypeTest, Qt::CaseInsensitive) == 0)
        return kTestConfigServiceUrl;
    if (type.compare(kConfigTypePreprod, Qt::CaseInsensitive) == 0)
        return kPreProdConfigServiceUrl;
    return kProdConfigServiceUrl;
}

// CacheConfigJson builds the same path for writing. Both must change together, or a saved document
// is not found at the next start.
QString ConfigService::CachedConfigPath()
{
    return QDir(DataFolder()).filePath(QString(kCachedConfigJsonFilename).arg(GetConfigType()));
}

void ConfigService::SetDefaultConfig()
{
    const QString cachedPath = CachedConfigPath();
    QFile cached(cachedPath);
    if (cached.exists() && cached.open(QIODevice::ReadOnly)) {
        // Parsed into a local value, so text that fails halfway does not disturb the document
        // already held.
        Json::Value document;
        if (GetJSONString(cached.readAll(), document)) {
            _document = document;
            return;
        }
        LOG_FATAL(QString("Cached service configuration can't be parsed (%1)").arg(cachedPath));
    }

    QFile builtIn(QString(kDefaultConfigJsonResPath).arg(GetConfigType()));
    Json::Value document;
    if (builtIn.open(QIODevice::ReadOnly) && GetJSONString(builtIn.readAll(), document))
        _document = document;
    else
        LOG_FATAL("Default service configuration can't be parsed!");
}

// Returns as soon as the request is sent; the result arrives in OnConfigReply. The document in use
// stays valid for lookups meanwhile.
void ConfigService::UpdateConfig()
{
    // Has to come before the request's SSL configuration is taken below: that is a copy of the
    // defaults, and a certificate added later would be missing from it.
    SetDefaultCaCertificates();

    const QString serialNumber = _settings ? _settings->GetLastConnectedCameraSn() : QString();
    const QString firmwareVersion = _settings ? _settings->GetLastConnectedCameraFw() : QString();
    const QString productId = _settings ? _settings->GetLastConnectedCameraProdId() : QString();
    const QString appGuid = _settings ? _settings->GetAppUuid() : QString();

    QUrlQuery query;
    query.addQueryItem("client", KClientName);
    // Camera values that are empty are left out of the query altogether, whereas AppGuid is sent
    // even when empty.
    if (!serialNumber.isEmpty())
        query.addQueryItem("Muid", serialNumber);
    if (!firmwareVersion.isEmpty())
        query.addQueryItem("SwVer", firmwareVersion);
    if (!productId.isEmpty())
        query.addQueryItem("ProductId", productId);
    query.addQueryItem("AppVer", KAppVersionPrefix + MorvelUtils::getMorvelVersion());
    query.addQueryItem("AppGuid", appGuid);
    query.addQueryItem("AppProductId", KAppProductId);

    QUrl url(GetDefaultConfigUrl());
    url.setQuery(query);

    QNetworkRequest request(url);
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setProtocol(QSsl::SecureProtocols);
    request.setSslConfiguration(ssl);

    LOG_TRACE("Downloading service config from: " + url.toString());
    if (!_networkAccessManager) {
        LOG_WARNING("No network access manager: service config not downloaded.");
        return;
    }
    // The signals come from the event loop after this method returns, so connecting after get()
    // misses none of them.
    QNetworkReply* reply = _networkAccessManager->get(request);
    connect(reply, &QNetworkReply::readyRead, this, &ConfigService::OnReplyData);
    connect(reply, &QNetworkReply::finished, this, &ConfigService::OnConfigReply);
    connect(reply, &QNetworkReply::errorOccurred, this,
            &ConfigService::OnReplyError);
    connect(reply, &QNetworkReply::sslErrors, this, &ConfigService::OnSslErrors);
    // A server that answers slowly or without end does not hold the download open.
    const int deadline = _downloadDeadlineMs;
    // The reply is the timer's context: if it is deleted first, the lambda does not run on a
    // dangling pointer. The deadline is captured by value, so a later SetDownloadDeadline leaves
    // this download alone.
    QTimer::singleShot(deadline, reply, [reply, deadline]() {
        if (!reply->isRunning())
            return;
        LOG_WARNING(QString("Service config download not finished within %1 ms, stopped.").arg(deadline));
        reply->abort();
    });
}

void ConfigService::OnConfigReply()
{
    LOG_MESSAGE("ConfigService::OnConfigReply: Service config downloaded.");
    // sender() is set while a signal is being delivered; calling this slot directly finds no reply
    // and returns.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    LOG_ASSERT(reply != NULL);
    if (!reply)
        return;
    // The flag goes up for an accepted document alone, so after a failed download the next one
    // still counts.
    if (_configReceived) {
        LOG_TRACE("ConfigService::OnConfigReply: reply ignored");
        reply->deleteLater();
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    // What arrived, up to one byte past the limit: read(n) reserves all n bytes first.
    const QByteArray body = reply->read(qMin(reply->bytesAvailable(), KMaxConfigReplyBytes + 1));
    if (error != QNetworkReply::NoError) {
        LOG_WARNING("Service config download error: " + reply->errorString());
    } else if (body.size() > KMaxConfigReplyBytes) {
        // Exactly 1048576 bytes are accepted and 1048577 are not. The size is tested again here
        // because the last data can arrive together with the end, when OnReplyData no longer finds
        // the reply running.
        LOG_WARNING(QString("Service config reply larger than %1 bytes, download stopped.").arg(KMaxConfigReplyBytes));
    } else {
        Json::Value document;
        // Only an object is a configuration document; any other value changes nothing.
        if (GetJSONString(body, document) && document.isObject()) {
            _configReceived = true;
            _document = document;
            // The document is already in use at this point, so a cache that cannot be written
            // costs no more than the saved copy.
            CacheConfigJson(body);
        } else {
            LOG_WARNING(QString("Failed to parse reply: %1").arg(QString::fromUtf8(UpToNul(body))));
        }
    }
    reply->deleteLater();
}

// Nothing reads from the reply before it finishes, so bytesAvailable() is the total received so
// far. Reading here would break that count and leave OnConfigReply with a partial body.
void ConfigService::OnReplyData()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || !reply->isRunning() || reply->bytesAvailable() <= KMaxConfigReplyBytes)
        return;
    LOG_WARNING(QString("Service config reply larger than %1 bytes, download stopped.").arg(KMaxConfigReplyBytes));
    // abort() makes the reply finish with an error, so OnConfigReply discards the data and
    // releases the reply.
    reply->abort();
}

// Runs in addition to OnConfigReply. deleteLater() waits for the event loop, and a second call
// before the deletion changes nothing.
void ConfigService::OnReplyError(QNetworkReply::NetworkError code)
{
    LOG_WARNING("Error happened while downloading service configuration. Error: " +
                QString::number(static_cast<int>(code)));
    if (QObject* reply = sender())
        reply->deleteLater();
}

// Reports the errors without calling ignoreSslErrors(), so a connection whose certificate fails
// the check is not continued and delivers no document.
void ConfigService::OnSslErrors(QList<QSslError> errors)
{
    LOG_WARNING("SSL errors happened while downloading service configuration. " +
                MorvelUtils::GetSslErrorReport(errors));
    if (QObject* reply = sender())
        reply->deleteLater();
}

void ConfigService::CacheConfigJson(const QByteArray& bytes)
{
    const QString folder = DataFolder();
    // The data folder may not exist yet on a first run, and QFile does not create folders.
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QString(kCachedConfigJsonFilename).arg(GetConfigType())));
    // Truncating keeps the tail of a longer old document from following a shorter new one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(bytes);
}

} // namespace Varnesk
