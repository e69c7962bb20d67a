// The camera card's information file ("MISC/caminfo.conf") as the device manager reads it
// when a card appears: size and nesting limits, the JSON text, the serial number and the
// firmware version. The version parser also gets the raw input as text.

#include "FuzzSupport.h"

#include "Camera.h"
#include "DeviceManagerPrivate.h"
#include "VersionInfo.h"

#include <QDir>

using Varnesk::Camera;
using Varnesk::DeviceManagerPrivate;
using Varnesk::VersionInfo;

namespace VarneskFuzz {

namespace {

// A version that was read prints as text that reads back as the same version.
void CheckVersionRoundTrip(const VersionInfo& version)
{
    VersionInfo again;
    Check(VersionInfo::FromString(version.ToString(), again) && again == version,
          "a firmware version does not read back from its own text");
}

} // namespace

int CamInfoInput(const uint8_t* data, size_t size)
{
    static const QString volume = WorkFolder() + "/card";
    static const bool folderMade = QDir(volume).mkpath("MISC");
    Check(folderMade, "cannot make the card folder");
    if (!WriteFile(QDir(volume).filePath(Camera::GetSettingsFilePath()), data, size))
        return 0;

    Camera camera;
    camera.setVolumePath(volume);
    DeviceManagerPrivate::ReadCamInfo(camera);
    CheckVersionRoundTrip(camera.getFirmwareVersion());
    Check(camera.ToString().contains(camera.GetSerialNumber()), "the camera's description lacks its serial number");

    VersionInfo version;
    if (VersionInfo::FromString(QString::fromUtf8(reinterpret_cast<const char*>(data), int(qMin<size_t>(size, 4096))),
                                version))
        CheckVersionRoundTrip(version);
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::CamInfoInput)
