/*
 * Gathers small stateless helpers for numbers, cursors, images and lists, and scrambles
 * credentials. Encrypt feeds each further pass of SimpleCrypt with the Base64 text of the pass
 * before; Decrypt peels the passes off with the same key and count.
 */
#include "Utils.h"

#include "Logger.h"
#include "SimpleCrypt.h"

#include <QPixmap>

#include <cmath>

#ifndef VARNESK_CREDENTIAL_KEY
#error "VARNESK_CREDENTIAL_KEY must be set by the build"
#endif

namespace Varnesk {

namespace {
constexpr quint64 KCredentialKey = VARNESK_CREDENTIAL_KEY;
// Shared by Encrypt and Decrypt: another count makes texts stored earlier unreadable.
constexpr int KCryptPasses = 10;
} // namespace

bool Utils::Math::IsNormal(double value)
{
    // False for zero and subnormal values too, not just for infinity and NaN.
    return std::isnormal(value);
}

bool Utils::Math::IsNaN(double value)
{
    return std::isnan(value);
}

bool Utils::Math::IsInf(double value)
{
    return std::isinf(value);
}

bool Utils::Math::IsFinite(double value)
{
    return std::isfinite(value);
}

QCursor Utils::GetKVCursor(KVCursorType type)
{
    switch (type) {
    case OpenHand:
        // A negative hot spot makes Qt use the centre of the pixmap.
        return QCursor(QPixmap(":/resources/mouse-cursors/open_hand.png"), -1, -1);
    case CloseHand:
        return QCursor(QPixmap(":/resources/mouse-cursors/close_hand.png"), -1, -1);
    case PointHand:
        return QCursor(QPixmap(":/resources/mouse-cursors/point_hand.png"), -1, -1);
    }
    LOG_ASSERT(false);
    return QCursor();
}

QImage Utils::CreateImage(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

QString Utils::IntListToString(QList<int>& list)
{
    QStringList parts;
    parts.reserve(list.size());
    for (int value : list)
        parts << QString::number(value);
    return parts.join(',');
}

QString Utils::Encrypt(const QString& text)
{
    SimpleCrypt crypt(KCredentialKey);
    crypt.setCompressionMode(SimpleCrypt::CompressionAlways);
    crypt.setIntegrityProtectionMode(SimpleCrypt::ProtectionHash);
    QString result = text;
    for (int i = 0; i < KCryptPasses; ++i)
        result = crypt.encryptToString(result);
    return result;
}

QString Utils::Decrypt(const QString& text)
{
    SimpleCrypt crypt(KCredentialKey);
    QString result = text;
    for (int i = 0; i < KCryptPasses; ++i)
        result = crypt.decryptToString(result);
    // An error set in an earlier pass is still there after the loop: that pass returns an empty
    // result, and SimpleCrypt leaves its error in place when the next passes are given it.
    if (crypt.lastError() != SimpleCrypt::ErrorNoError) {
        LOG_ERROR("Failed to decrypt text");
        return QString();
    }
    // A stored empty value unscrambles to an empty, non-null text.
    return result.isNull() ? QString("") : result;
}

} // namespace Varnesk
