/*
 * Scrambles texts and reads them back, first through Utils::Encrypt and Utils::Decrypt, then
 * through SimpleCrypt itself, and checks what comes out for input that can't be read. Qt Test runs
 * init() and cleanup() around every data row, and init() installs a fresh Logger over a memory
 * buffer as Logger::_global. The tests of Decrypt can therefore check both its result and what it
 * logged. A function ending in _data fills the table whose rows the test of the same name fetches.
 */
#include "Logger.h"
#include "SimpleCrypt.h"
#include "Utils.h"

#include <QBuffer>
#include <QtTest>

using Varnesk::Logger;
using Varnesk::Utils;

class TestSimpleCrypt : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void emptyValues();
    void unreadableValues_data();
    void unreadableValues();
    void oneByteLayout();
    void integrityModes_data();
    void integrityModes();

private:
    QString LoggedText() const { return QString::fromUtf8(m_logBuffer->data()); }

    QSharedPointer<QBuffer> m_logBuffer;
    Logger* m_logger = nullptr;
};

void TestSimpleCrypt::init()
{
    // A new buffer for every row, so a message logged by an earlier row can't satisfy a check on
    // LoggedText().
    m_logBuffer.reset(new QBuffer);
    m_logger = new Logger(m_logBuffer.staticCast<QIODevice>(), nullptr);
    Logger::_global = m_logger;
}

void TestSimpleCrypt::cleanup()
{
    delete m_logger;
    m_logger = nullptr;
    Logger::_global = nullptr;
}

void TestSimpleCrypt::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString("");
    QTest::newRow("ascii") << QString("rider@example.org");
    QTest::newRow("non-latin") << QString::fromUtf8("Grüße aus Köln — 東京 ñandú Ωμέγα");
    QTest::newRow("long") << QString(2000, 'z');
}

void TestSimpleCrypt::roundTrip()
{
    QFETCH(QString, text);
    const QString first = Utils::Encrypt(text);
    const QString second = Utils::Encrypt(text);
    QVERIFY(!first.isEmpty());
    // Every string contains the empty one, so the "empty" row needs the second condition to pass.
    QVERIFY(!first.contains(text) || text.isEmpty());
    // Ten passes each add a version, flags, a random byte and a 20-byte digest.
    QVERIFY(first.size() > 200);
    QCOMPARE(Utils::Decrypt(first), text);
    // The random byte lets two results for one text differ, so both are decrypted and they are not
    // compared with each other.
    QCOMPARE(Utils::Decrypt(second), text);
    QVERIFY(!LoggedText().contains("Failed to decrypt text"));
}

void TestSimpleCrypt::emptyValues()
{
    const QString decrypted = Utils::Decrypt(QString());
    QVERIFY(decrypted.isEmpty());
    // Empty input gives an empty but non-null string. Null is the mark of a failed decryption, as
    // unreadableValues() checks.
    QVERIFY(!decrypted.isNull());
    QVERIFY(!Utils::Decrypt(QString("")).isNull());
    QVERIFY(LoggedText().isEmpty());
}

// Qt Test builds the table before it calls init(), so Encrypt runs here without the logger of this
// test.
void TestSimpleCrypt::unreadableValues_data()
{
    QTest::addColumn<QString>("stored");

    const QString good = Utils::Encrypt("rider@example.org");
    QString tampered = good;
    const int middle = tampered.size() / 2;
    // Picks a letter that differs from the present one: an 'A' becomes 'B', anything else 'A'. The
    // length stays the same.
    tampered[middle] = tampered.at(middle) == 'A' ? 'B' : 'A';
    QTest::newRow("one character changed") << tampered;

    SimpleCrypt once(Q_UINT64_C(0x3c7d1e9f2b4a6058));
    once.setCompressionMode(SimpleCrypt::CompressionAlways);
    once.setIntegrityProtectionMode(SimpleCrypt::ProtectionHash);
    // One pass where Utils::Encrypt makes ten, so undoing the passes runs out of valid input.
    QTest::newRow("scrambled once") << once.encryptToString(QString("rider@example.org"));

    SimpleCrypt other(Q_UINT64_C(0x1122334455667788));
    other.setCompressionMode(SimpleCrypt::CompressionAlways);
    other.setIntegrityProtectionMode(SimpleCrypt::ProtectionHash);
    QString otherKey = "rider@example.org";
    for (int i = 0; i < 10; ++i)
        otherKey = other.encryptToString(otherKey);
    QTest::newRow("other key") << otherKey;
    QTest::newRow("plain text") << QString("not scrambled at all, just some text");
}

void TestSimpleCrypt::unreadableValues()
{
    QFETCH(QString, stored);
    const QString result = Utils::Decrypt(stored);
    QVERIFY(result.isNull());
    QVERIFY(LoggedText().contains("[ERROR]"));
    QVERIFY(LoggedText().contains(" - Failed to decrypt text\n"));
}

void TestSimpleCrypt::oneByteLayout()
{
    SimpleCrypt crypt(Q_UINT64_C(0x3c7d1e9f2b4a6058));
    crypt.setIntegrityProtectionMode(SimpleCrypt::ProtectionNone);
    crypt.setCompressionMode(SimpleCrypt::CompressionNever);
    const QByteArray scrambled = crypt.encryptToByteArray(QByteArray("Q"));
    // Version, flags, random byte and one payload byte: without protection no checksum or digest
    // is added.
    QCOMPARE(scrambled.size(), 4);
    QCOMPARE(scrambled.at(0), char(3));
    QCOMPARE(scrambled.at(1), char(0));
    // The payload byte is chained to the scrambled random byte and the second key byte.
    const char keyByte1 = char(0x60);
    // The key ends in the bytes 0x60 0x58 and is used from its low end, so its second byte is
    // 0x60. The stored byte is 'Q' ^ scrambled[2] ^ 0x60, and a second XOR with the same two
    // values gives 'Q' back, whatever the random byte was.
    QCOMPARE(char(scrambled.at(3) ^ scrambled.at(2) ^ keyByte1), 'Q');
    QCOMPARE(crypt.decryptToByteArray(scrambled), QByteArray("Q"));
    QCOMPARE(crypt.lastError(), SimpleCrypt::ErrorNoError);

    SimpleCrypt noKey;
    QVERIFY(noKey.encryptToByteArray(QByteArray("Q")).isEmpty());
    QCOMPARE(noKey.lastError(), SimpleCrypt::ErrorNoKeySet);
    QByteArray wrongVersion = scrambled;
    wrongVersion[0] = 2;
    // A failure returns an empty array, which an empty plain text could give too, so lastError()
    // is what tells them apart.
    QVERIFY(crypt.decryptToByteArray(wrongVersion).isEmpty());
    QCOMPARE(crypt.lastError(), SimpleCrypt::ErrorUnknownVersion);
}

// The first two numbers are cast to the enums. The flags add up: 0x01 for compressed, 0x02 for a
// checksum, 0x04 for a hash, so "hash, always" gives 0x04 + 0x01 = 0x05. In auto mode 500 equal
// bytes shrink, which sets 0x01.
void TestSimpleCrypt::integrityModes_data()
{
    QTest::addColumn<int>("protection");
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("flags");
    QTest::newRow("checksum, never") << 1 << 2 << 0x02;
    QTest::newRow("hash, always") << 2 << 1 << 0x05;
    QTest::newRow("none, auto on repetitive text") << 0 << 0 << 0x01;
}

void TestSimpleCrypt::integrityModes()
{
    QFETCH(int, protection);
    QFETCH(int, compression);
    QFETCH(int, flags);
    SimpleCrypt crypt(Q_UINT64_C(0x0102030405060708));
    crypt.setIntegrityProtectionMode(SimpleCrypt::IntegrityProtectionMode(protection));
    crypt.setCompressionMode(SimpleCrypt::CompressionMode(compression));
    const QByteArray plain(500, 'x');
    const QByteArray scrambled = crypt.encryptToByteArray(plain);
    QCOMPARE(int(scrambled.at(1)), flags);
    QCOMPARE(crypt.decryptToByteArray(scrambled), plain);
    // Flips one bit of the last byte. Without a checksum or hash there is nothing to compare
    // against, so the row with protection 0 skips this part.
    if (protection != 0) {
        QByteArray broken = scrambled;
        broken[broken.size() - 1] = char(broken.at(broken.size() - 1) ^ 0x10);
        QVERIFY(crypt.decryptToByteArray(broken).isEmpty());
        QCOMPARE(crypt.lastError(), SimpleCrypt::ErrorIntegrityFailed);
    }
}

QTEST_APPLESS_MAIN(TestSimpleCrypt)
#include "tst_simplecrypt.moc"
