// The configuration document as the configuration service reads it: once as the cached
// download it starts from, once as the reply of a download (through a network access
// manager that answers every request with the input), then every key the program asks for.

#include "FuzzSupport.h"

#include "ConfigService.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>

#include <cstring>

using Varnesk::ConfigService;

namespace VarneskFuzz {

namespace {

// A finished download whose body is the input.
class InputReply : public QNetworkReply
{
    Q_OBJECT
public:
    InputReply(const QNetworkRequest& request, const QByteArray& body, QObject* parent)
        : QNetworkReply(parent), m_body(body)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        // The service connects to the reply after the manager hands it out.
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
    }

    void abort() override { close(); }
    qint64 bytesAvailable() const override { return m_body.size() - m_offset + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, qint64(m_body.size()) - m_offset);
        if (count <= 0)
            return m_offset >= m_body.size() ? -1 : 0;
        memcpy(data, m_body.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }

private slots:
    void Deliver()
    {
        emit metaDataChanged();
        emit readyRead();
        setFinished(true);
        emit finished();
    }

private:
    QByteArray m_body;
    qint64 m_offset = 0;
};

class InputNetwork : public QNetworkAccessManager
{
public:
    QByteArray body;

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override
    {
        return new InputReply(request, body, this);
    }
};

void AskEveryKey(const ConfigService& service)
{
    using namespace Varnesk;
    const char* const keys[] = {CSKey::kFirmware,         CSKey::kEphemeris,      CSKey::kDesktopSoftware,
                                CSKey::kAnonFileUpload,   CSKey::kUserCreate,     CSKey::kAuthenticateUser,
                                CSKey::kResetPassword,    CSKey::kUserRegisterPoll};
    for (const char* key : keys) {
        service.GetConfigValue(key);
        service.GetConfigValue(key, CSParamName::kProductId, CSParamValue::kCameraProductId);
        service.GetConfigValue(key, CSParamName::kDays, CSParamValue::kDays);
    }
}

} // namespace

int ConfigInput(const uint8_t* data, size_t size)
{
    static InputNetwork* network = new InputNetwork;
    const QByteArray body(reinterpret_cast<const char*>(data), int(size));
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataFolder);
    const QString cached = QDir(dataFolder).filePath(QString(ConfigService::kCachedConfigJsonFilename)
                                                         .arg(ConfigService::kDefaultConfigType));
    if (!WriteFile(cached, data, size))
        return 0;

    ConfigService service(network, nullptr, nullptr);
    service.SetDefaultConfig();
    AskEveryKey(service);

    network->body = body;
    service.UpdateConfig();
    // The reply's queued delivery, then its deferred deletion.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AskEveryKey(service);
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::ConfigInput)

#include "config_fuzzer.moc"
