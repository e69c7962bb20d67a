/*
 * Compares two videos by session order first; only when that gives 0 do their dates decide, the
 * later one going first.
 */
#include "VideoOrder.h"

namespace Varnesk {

bool NewerVideoFirst(const MediaFile& a, const MediaFile& b)
{
    const int session = MediaFile::CompareBySessionOrder(a, b);
    if (session != 0)
        return session < 0;
    const auto date = [](const MediaFile& media) {
        const QDateTime created = media.GetSessionCreatedDate();
        return created.isValid() ? created : media.GetFootageDateTime();
    };
    return date(b) < date(a);
}

} // namespace Varnesk
