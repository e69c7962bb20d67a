#pragma once

#include <QString>
#include <QTemporaryDir>

namespace VarneskTest {

// Points HOME and the XDG folders at a fresh private folder so that a test never
// touches the real user's settings, data or logs. Call before the application
// object is created; the folder lives as long as the returned object.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    bool IsValid() const;
    QString Root() const;
    QString ConfigHome() const;
    QString DataHome() const;

    // Path of an executable built into the project's bin folder.
    static QString BinPath(const QString& executable);
    static QString SourceDir();

private:
    QTemporaryDir m_dir;
};

// The whole content of a file; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);
// The text of every "*.log" file of a log folder, in name order.
QString ReadLogFolder(const QString& folder);

// Runs a program with an argument list and returns its exit code (-1 when it did not
// start or did not finish within timeoutMs); its standard output goes to *output, and the
// time it took, without the time it waited for a processor (OwnTimeClock), to *ownTimeMs.
int RunProcess(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
               int timeoutMs = 60000, qint64* ownTimeMs = nullptr);
// What the sqlite3 tool prints for a statement on a database, trimmed: the database as
// another program sees it. "sqlite3 failed" when the tool fails.
QString Sql(const QString& db, const QString& statement);

} // namespace VarneskTest
