/*
 * Writes the rows as an SQL script beside the database for the sqlite3 shell to read, and starts
 * the benchmark's child processes one after another.
 */
#include "LibrarySeed.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>

#include <cstdio>

namespace VarneskBench {

bool SeedRows(const QString& db, const QStringList& paths)
{
    QString sql = "BEGIN;\n";
    for (int i = 0; i < paths.size(); ++i) {
        // Ids are i + 1 as 32 hex digits, so i = 9 ends in "0a"; the path goes in last, so a "%1"
        // inside it stays as it is.
        sql += QString("INSERT INTO movie (id, filepath, type, import_camera_id) VALUES ('%1', '%2', 0, 'BENCH');\n")
                   .arg(i + 1, 32, 16, QChar('0'))
                   .arg(QString(paths.at(i)).replace("'", "''"));
    }
    sql += "COMMIT;\n";
    const QString script = db + ".seed.sql";
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(sql.toUtf8()) < 0)
        return false;
    // Flushes the buffered text, which the shell, another process, must find complete.
    file.close();
    return VarneskTest::RunProcess("sqlite3", {db, ".read \"" + script + "\""}) == 0;
}

int RunSizesInChildren(const char* program, const QStringList& sizes)
{
    for (const QString& size : sizes) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(program), {size});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
        printf("\n");
        // Keeps the blank line ahead of the next child's output when stdout is buffered.
        fflush(stdout);
    }
    return 0;
}

} // namespace VarneskBench
