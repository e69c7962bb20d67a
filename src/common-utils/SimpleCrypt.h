#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Reversible scrambling of short texts: a chained XOR with a 64-bit key plus an
// integrity check. It keeps stored values from being read at a glance; it is not
// a cryptographic cipher.
class SimpleCrypt
{
public:
    enum CompressionMode { CompressionAuto = 0, CompressionAlways = 1, CompressionNever = 2 };
    enum IntegrityProtectionMode { ProtectionNone = 0, ProtectionChecksum = 1, ProtectionHash = 2 };
    enum Error { ErrorNoError = 0, ErrorNoKeySet = 1, ErrorUnknownVersion = 2, ErrorIntegrityFailed = 3 };

    SimpleCrypt();
    explicit SimpleCrypt(quint64 key);

    void setKey(quint64 key);
    bool hasKey() const { return !_keyParts.isEmpty(); }

    void setCompressionMode(CompressionMode mode) { _compressionMode = mode; }
    CompressionMode compressionMode() const { return _compressionMode; }
    void setIntegrityProtectionMode(IntegrityProtectionMode mode) { _protectionMode = mode; }
    IntegrityProtectionMode integrityProtectionMode() const { return _protectionMode; }
    Error lastError() const { return _lastError; }

    QString encryptToString(const QString& plaintext);
    QString encryptToString(QByteArray plaintext);
    QByteArray encryptToByteArray(const QString& plaintext);
    QByteArray encryptToByteArray(QByteArray plaintext);

    QString decryptToString(const QString& cyphertext);
    QString decryptToString(QByteArray cypher);
    QByteArray decryptToByteArray(const QString& cyphertext);
    QByteArray decryptToByteArray(QByteArray cypher);

    // Flags stored in the second byte of a scrambled array.
    enum CryptoFlag { CryptoFlagNone = 0, CryptoFlagCompression = 0x01, CryptoFlagChecksum = 0x02, CryptoFlagHash = 0x04 };

private:
    void splitKey();

    quint64 _key = 0;
    QVector<char> _keyParts;
    CompressionMode _compressionMode = CompressionAuto;
    IntegrityProtectionMode _protectionMode = ProtectionChecksum;
    Error _lastError = ErrorNoError;
};
