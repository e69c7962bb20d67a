/*
 * Scrambles text or bytes into an array that describes itself, and turns it back. The overloads
 * lead to the two QByteArray versions, which do the work; the string forms add Base64 around them.
 * Encryption compresses, computes the integrity value, puts a random byte in front and runs a
 * chained XOR over the result. Decryption undoes this in reverse, guided by the flags byte, so the
 * modes set on the object do not matter to it. A key has to be set before either.
 */
#include "SimpleCrypt.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QRandomGenerator>
#include <QtDebug>

namespace {
// Format version written as the first byte of every scrambled array.
constexpr char KVersion = 3;
constexpr int KHashSize = 20;
} // namespace

SimpleCrypt::SimpleCrypt() = default;

SimpleCrypt::SimpleCrypt(quint64 key)
    : _key(key)
{
    splitKey();
}

void SimpleCrypt::setKey(quint64 key)
{
    _key = key;
    splitKey();
}

void SimpleCrypt::splitKey()
{
    _keyParts.clear();
    _keyParts.resize(8);
    // Lowest byte first: the key 0x0102030405060708 gives part 0 the value 0x08 and part 7 the
    // value 0x01.
    for (int i = 0; i < 8; ++i)
        _keyParts[i] = static_cast<char>((_key >> (8 * i)) & 0xff);
}

QByteArray SimpleCrypt::encryptToByteArray(const QString& plaintext)
{
    return encryptToByteArray(plaintext.toUtf8());
}

QByteArray SimpleCrypt::encryptToByteArray(QByteArray plaintext)
{
    if (_keyParts.isEmpty()) {
        qWarning() << "No key set.";
        _lastError = ErrorNoKeySet;
        return QByteArray();
    }

    QByteArray payload = plaintext;
    char flags = CryptoFlagNone;
    if (_compressionMode == CompressionAlways) {
        payload = qCompress(payload, 9);
        flags |= CryptoFlagCompression;
    } else if (_compressionMode == CompressionAuto) {
        const QByteArray compressed = qCompress(payload, 9);
        if (compressed.size() < payload.size()) {
            payload = compressed;
            flags |= CryptoFlagCompression;
        }
    }

    QByteArray integrity;
    if (_protectionMode == ProtectionHash) {
        integrity = QCryptographicHash::hash(payload, QCryptographicHash::Sha1);
        flags |= CryptoFlagHash;
    } else if (_protectionMode == ProtectionChecksum) {
        const quint16 sum = qChecksum(payload.constData(), static_cast<uint>(payload.size()));
        integrity.append(static_cast<char>(sum >> 8));
        integrity.append(static_cast<char>(sum & 0xff));
        flags |= CryptoFlagChecksum;
    }

    QByteArray body;
    body.reserve(1 + integrity.size() + payload.size());
    // The chain below carries this byte into the whole body, so the same text seldom scrambles to
    // the same array twice.
    body.append(static_cast<char>(QRandomGenerator::global()->generate() & 0xff));
    body.append(integrity);
    body.append(payload);

    char last = 0;
    for (int i = 0; i < body.size(); ++i) {
        // Each byte is mixed with its key part and the scrambled byte before it. With key parts
        // 0x01 and 0x02, the bytes 0x41 0x41 become 0x40 (0x41 ^ 0x01) and 0x03 (0x41 ^ 0x02 ^
        // 0x40).
        body[i] = body.at(i) ^ _keyParts.at(i % 8) ^ last;
        last = body.at(i);
    }

    QByteArray result;
    result.reserve(2 + body.size());
    result.append(KVersion);
    result.append(flags);
    result.append(body);
    _lastError = ErrorNoError;
    return result;
}

QString SimpleCrypt::encryptToString(const QString& plaintext)
{
    return QString::fromLatin1(encryptToByteArray(plaintext.toUtf8()).toBase64());
}

QString SimpleCrypt::encryptToString(QByteArray plaintext)
{
    return QString::fromLatin1(encryptToByteArray(plaintext).toBase64());
}

QString SimpleCrypt::decryptToString(const QString& cyphertext)
{
    return QString::fromUtf8(decryptToByteArray(QByteArray::fromBase64(cyphertext.toLatin1())));
}

QString SimpleCrypt::decryptToString(QByteArray cypher)
{
    return QString::fromUtf8(decryptToByteArray(cypher));
}

QByteArray SimpleCrypt::decryptToByteArray(const QString& cyphertext)
{
    return decryptToByteArray(QByteArray::fromBase64(cyphertext.toLatin1()));
}

QByteArray SimpleCrypt::decryptToByteArray(QByteArray cypher)
{
    if (_keyParts.isEmpty()) {
        qWarning() << "No key set.";
        _lastError = ErrorNoKeySet;
        return QByteArray();
    }
    // Version, flags and random byte take three bytes, so less cannot be read. _lastError stays as
    // it was, which lets a failure in one pass of Utils::Decrypt survive the later passes over its
    // empty result.
    if (cypher.size() < 3)
        return QByteArray();
    if (cypher.at(0) != KVersion) {
        qWarning() << "Invalid version or not a cyphertext.";
        _lastError = ErrorUnknownVersion;
        return QByteArray();
    }

    const char flags = cypher.at(1);
    QByteArray body = cypher.mid(2);
    char last = 0;
    for (int i = 0; i < body.size(); ++i) {
        // Kept before the overwrite, because the next step needs the scrambled byte, not the
        // restored one.
        const char current = body.at(i);
        body[i] = current ^ last ^ _keyParts.at(i % 8);
        last = current;
    }
    body.remove(0, 1);  // the random byte

    bool integrityOk = true;
    if (flags & CryptoFlagChecksum) {
        if (body.size() < 2) {
            integrityOk = false;
        } else {
            // Through quint8 first: where char is signed, a low byte such as 0xff would otherwise
            // widen to all ones and spoil the high byte.
            const quint16 stored = static_cast<quint16>((static_cast<quint8>(body.at(0)) << 8)
                                                        | static_cast<quint8>(body.at(1)));
            body.remove(0, 2);
            integrityOk = stored == qChecksum(body.constData(), static_cast<uint>(body.size()));
        }
    } else if (flags & CryptoFlagHash) {
        if (body.size() < KHashSize) {
            integrityOk = false;
        } else {
            const QByteArray stored = body.left(KHashSize);
            body.remove(0, KHashSize);
            integrityOk = stored == QCryptographicHash::hash(body, QCryptographicHash::Sha1);
        }
    }
    if (!integrityOk) {
        _lastError = ErrorIntegrityFailed;
        return QByteArray();
    }

    // The integrity value was taken over the compressed payload, so unpacking comes after the
    // check.
    if (flags & CryptoFlagCompression)
        body = qUncompress(body);
    _lastError = ErrorNoError;
    return body;
}
