#pragma once

#include <QChar>
#include <QString>

#include <functional>

namespace VarneskBench {

// The generated camera card of the card benchmarks: KCardFolders camera folders of photos, small
// videos and three-photo series.
constexpr int KCardFolders = 10;
constexpr int KCardPhotosPerFolder = 150;
constexpr int KCardVideosPerFolder = 40;
constexpr int KCardSeriesPerFolder = 10; // three photos each
constexpr int KCardSeriesLength = 3;
constexpr int KCardRecordings = KCardFolders * (KCardPhotosPerFolder + KCardVideosPerFolder + KCardSeriesPerFolder);
constexpr int KCardFiles =
    KCardFolders * (KCardPhotosPerFolder + KCardVideosPerFolder + KCardSeriesPerFolder * KCardSeriesLength);

// Calls `add` for each file of the card, folder by folder: the camera folder's name
// ("100KVCAM", ...), the file's name and whether it is a video (else a photo); first the
// folder's photos, then its videos, then its series. Stops at the first false and returns it.
inline bool ForEachCardFile(const std::function<bool(const QString& folder, const QString& name, bool video)>& add)
{
    for (int f = 0; f < KCardFolders; ++f) {
        const QString folder = QString("%1KVCAM").arg(100 + f);
        for (int i = 1; i <= KCardPhotosPerFolder; ++i) {
            if (!add(folder, QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0')), false))
                return false;
        }
        for (int i = 1; i <= KCardVideosPerFolder; ++i) {
            if (!add(folder, QString("M%1%2.MP4").arg(100 + f).arg(i, 4, 10, QChar('0')), true))
                return false;
        }
        for (int s = 0; s < KCardSeriesPerFolder; ++s) {
            for (int i = 1; i <= KCardSeriesLength; ++i) {
                const QString name =
                    QString("I%1%2.JPG").arg(200 + f * KCardSeriesPerFolder + s).arg(i, 4, 10, QChar('0'));
                if (!add(folder, name, false))
                    return false;
            }
        }
    }
    return true;
}

} // namespace VarneskBench
