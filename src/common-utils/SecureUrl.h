#pragma once

#include <QString>
#include <QUrl>

namespace Varnesk {

// True for a valid https address with a host: the only kind the program sends anything to
// when the address comes from a downloaded document.
inline bool IsHttpsUrl(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

} // namespace Varnesk
