#pragma once

#include "CameraMp4Fixture.h"
#include "ExifJpegFixture.h"

#include <QString>

namespace VarneskTest {

// Builds a camera card's folders in a volume folder: "DCIM/<folder>" with camera videos
// and JPEG photos. Each distinct video is written once by the MP4 fixture and then copied,
// so large cards stay cheap.
class CameraCardFixture
{
public:
    explicit CameraCardFixture(const QString& volumePath);

    QString VolumePath() const { return m_volume; }
    // The path of DCIM/<folder>, created when missing.
    QString Folder(const QString& folder) const;

    // A short camera video (1 s, small picture) with the given mode and id.
    static CameraMp4Fixture::Options VideoOptions(const QByteArray& mode = "normal", const QUuid& id = QUuid());
    // A camera photo: maker texts, taken time, unique id, a position and a thumbnail.
    static ExifJpegFixture CameraPhoto(int number, ExifJpegFixture::ByteOrder order = ExifJpegFixture::Intel);

    // The card's information file "MISC/caminfo.conf" as the camera writes it.
    static QByteArray CamInfo(const QByteArray& serialNumber = "KV0001234", const QByteArray& firmwareVersion = "2.10.300");

    bool AddVideo(const QString& folder, const QString& name,
                  const CameraMp4Fixture::Options& options = VideoOptions(), QString* error = nullptr) const;
    bool AddPhoto(const QString& folder, const QString& name, const ExifJpegFixture& photo) const;
    bool AddFile(const QString& folder, const QString& name, const QByteArray& content) const;

private:
    QString m_volume;
};

} // namespace VarneskTest
