// The update manifests as the updaters read them: the input is the reply to the program's
// and the firmware's manifest request (body limit, the manifest reader's refusals, the
// unique elements), then the program updater's and the firmware updater's reading of it
// (version fields, operating system, package address and hash, stated size). A package the manifest offers is asked
// for and answered 404. The input as text is also a firmware file name.

#include "FuzzSupport.h"

#include "Camera.h"
#include "InputNetwork.h"
#include "VersionInfo.h"
#include "private/ApplicationUpdaterPrivate.h"
#include "private/FirmwareUpdaterPrivate.h"
#include "private/ManifestReader.h"
#include "private/UpdaterBase.h"

#include <QDomDocument>
#include <QList>

using Varnesk::ApplicationUpdater;
using Varnesk::ApplicationUpdaterPrivate;
using Varnesk::Camera;
using Varnesk::FirmwareUpdater;
using Varnesk::FirmwareUpdaterPrivate;
using Varnesk::ManifestReader;
using Varnesk::UpdaterBase;
using Varnesk::VersionInfo;

namespace VarneskFuzz {

namespace {

const char* const KAppBase = "https://download.korvane.example/DesktopSoftware/KorvaneOstrelMorvel";
const char* const KAppManifestPath = "/DesktopSoftware/KorvaneOstrelMorvel/linux/KorvaneOstrelMorvel.xml";
const char* const KFirmwareManifest = "https://download.korvane.example/Firmware/220D10EB/FirmwareVersionConfigV2.xml";

// The manifest's field read on its own: digits only, one element, at most maximum.
bool PlainField(const QDomDocument& manifest, const char* tag, qint64 maximum, qint64& value)
{
    const QDomNodeList elements = manifest.elementsByTagName(tag);
    if (elements.size() != 1)
        return false;
    const QString text = elements.at(0).toElement().text().trimmed();
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    }
    value = text.toLongLong();
    return value <= maximum;
}

// The version a manifest offers, read independently of the updaters; false when a field
// is missing or does not fit.
bool OfferedVersion(const QDomDocument& manifest, VersionInfo& version)
{
    qint64 major = 0, minor = 0, revision = 0;
    if (!PlainField(manifest, "Major", 0xFF, major) || !PlainField(manifest, "Minor", 0xFF, minor) ||
        !PlainField(manifest, "Revision", 0xFFFF, revision))
        return false;
    version.major = quint8(major);
    version.minor = quint8(minor);
    version.build = quint16(revision);
    return true;
}

void ProgramManifest(InputNetwork* network, const QDomDocument& manifest, bool parsed)
{
    network->path = KAppManifestPath;
    ApplicationUpdaterPrivate updater(QUrl(KAppBase), network);
    QList<int> checks;
    int errors = 0;
    QObject::connect(&updater, &ApplicationUpdaterPrivate::UpdateCheckFinished,
                     [&checks](ApplicationUpdater::UpdateCheckResult result) { checks << int(result); });
    QObject::connect(&updater, &ApplicationUpdaterPrivate::DownloadError, [&errors]() { ++errors; });
    updater.CheckForUpdates();
    DeliverReplies();
    Check(checks.size() == 1, "a program check did not end exactly once");
    const int result = checks.first();
    Check(result >= ApplicationUpdater::CheckError && result <= ApplicationUpdater::NoUpdate,
          "a program check ended with no known result");
    if (result == ApplicationUpdater::CheckError)
        return;
    Check(parsed, "a program check took a manifest that is not XML");
    VersionInfo offered;
    qint64 build = 0;
    Check(OfferedVersion(manifest, offered) && PlainField(manifest, "Build", 0x7FFFFFFF, build),
          "a program check took a version field that does not fit");
    if (result != ApplicationUpdater::UpdateAvailable)
        return;
    Check(UpdaterBase::IsSecureUrl(updater.GetPackageUrl()), "an offered package is not at an https address");
    // The package request is answered 404: the download fails and leaves nothing behind.
    updater.DownloadUpdate();
    DeliverReplies();
    Check(errors == 1 && !updater.IsRunning(), "a failed package download did not end once");
}

void FirmwareManifest(InputNetwork* network, const QDomDocument& manifest, bool parsed)
{
    network->path = QUrl(KFirmwareManifest).path();
    FirmwareUpdaterPrivate updater(KFirmwareManifest, network);
    Camera camera;
    camera.setWholeDiskBSDName("sdx");
    camera.setVolumePath(WorkFolder() + "/card");
    QList<QPair<int, VersionInfo>> versions;
    QList<int> requests;
    QObject::connect(&updater, &FirmwareUpdaterPrivate::FirmwareVersionCheckProcessed,
                     [&versions](Camera, FirmwareUpdater::RequestStatusType status, VersionInfo offered) {
                         versions << qMakePair(int(status), offered);
                     });
    QObject::connect(&updater, &FirmwareUpdaterPrivate::UpdateRequestProcessed,
                     [&requests](Camera, FirmwareUpdater::RequestStatusType status) { requests << int(status); });
    updater.RequestFirmwareVersionCheck(camera);
    DeliverReplies();
    Check(versions.size() == 1 && !updater.IsRunning(), "a firmware version check did not end exactly once");
    if (versions.first().first != FirmwareUpdater::NoResponse) {
        VersionInfo expected;
        Check(parsed && OfferedVersion(manifest, expected), "a firmware check took a version field that does not fit");
        Check(versions.first().second == expected, "a firmware check read another version");
    }
    // An update request of a camera with the oldest firmware: any offer is newer, and its
    // download is answered 404.
    updater.RequestCameraFirmwareUpdate(camera);
    DeliverReplies();
    Check(!updater.IsRunning(), "a firmware request did not end");
    Check(!requests.isEmpty(), "a firmware request ended without a word");
    const int last = requests.last();
    Check(last == FirmwareUpdater::NoResponse || last == FirmwareUpdater::UpToDate ||
              last == FirmwareUpdater::DownloadFailed,
          "a firmware request ended otherwise than refused or failed");
    Check(updater.LatestFirmwarePath(FirmwareUpdater::CameraFirmware).isEmpty(), "a failed download was stored");
}

// A firmware file name: what reads as a stored name has a version, and a version read
// from a name reads again from the name it makes.
void FirmwareFileName(const QString& name)
{
    VersionInfo version;
    const bool read = FirmwareUpdaterPrivate::VersionFromFileName(name, version);
    if (FirmwareUpdaterPrivate::IsFirmwareFileName(name))
        Check(read, "a stored firmware name has no version");
    if (!read)
        return;
    const QString again = "korvaneostrel_update_" + version.ToString() + "_123456789.updt";
    VersionInfo reread;
    Check(FirmwareUpdaterPrivate::IsFirmwareFileName(again) && FirmwareUpdaterPrivate::VersionFromFileName(again, reread)
              && reread == version,
          "a firmware version does not read back from its file name");
}

} // namespace

int ManifestInput(const uint8_t* data, size_t size)
{
    static InputNetwork* network = new InputNetwork;
    if (size > size_t(2 * UpdaterBase::KMaxManifestBytes))
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data), int(size));
    network->body = body;
    QDomDocument manifest;
    const bool parsed = size <= size_t(UpdaterBase::KMaxManifestBytes) && ManifestReader::Read(body, manifest);
    ProgramManifest(network, manifest, parsed);
    FirmwareManifest(network, manifest, parsed);
    FirmwareFileName(QString::fromUtf8(body.left(4096)));
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::ManifestInput)
