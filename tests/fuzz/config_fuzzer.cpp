// The configuration document as the configuration service reads it: once as the cached
// download it starts from, once as the reply of a download (through a network access
// manager that answers every request with the input), then every key the program asks for.

#include "FuzzSupport.h"

#include "ConfigService.h"
#include "InputNetwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

using Varnesk::ConfigService;

namespace VarneskFuzz {

namespace {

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
