/*
 * Runs a real Logger on temporary folders and checks the text it leaves in the day's file. The
 * usual path is to build the logger in an inner block, log through its methods or the LOG_ macros,
 * let the block end, then read the file back and match its lines. The block matters: the logger's
 * destructor adds a closing "Destroyed." line, which is why expected line counts are one higher
 * than the messages logged. The macros go through the static Logger::_global, so a test that uses
 * them sets that pointer first and has it null again by its end.
 */
#include "Logger.h"

#include <QDate>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <vector>

using Varnesk::Logger;

namespace {

// Captures: 1 time, 2 the seven-character level field, 3 file name, 4 line number, 5 text. The
// file name may be empty, which the null path case needs. The closing line of a logger has the
// sender form and does not match, so loops over the lines stop before the last one.
const QRegularExpression KLinePattern(
    "^(\\d\\d:\\d\\d:\\d\\d\\.\\d{3}) (.{7}) 0x[0-9a-f]+  ([^:]*):(\\d+) - (.*)$");

// Year first and zero-padded, so sorting such names as text also sorts them by date.
QString TodayFileName()
{
    return QDate::currentDate().toString("yyyy-MM-dd") + ".log";
}

// Gives an empty list when the file cannot be opened. Skipping empty parts drops the piece after
// the final newline, so the size of the list is the number of non-blank lines.
QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A plain function has no captures, so its count lives here; the test that uses it sets it to 0
// first.
std::atomic<int> sFatalCalls{0};
void CountFatal()
{
    ++sFatalCalls;
}

QStringList sWarnings;
// Keeps warnings and swallows the other message types for as long as it is installed.
void CaptureMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        sWarnings << text;
}

} // namespace

// Qt Test calls the private slots as tests. One with a _data partner runs once per row that the
// partner adds, and QFETCH takes the row's values by column name.
class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    void removesOldestFilesBeforeOpening();
    void appendsToTheDaysFile();
    void writesLevelsCentred_data();
    void writesLevelsCentred();
    void writesFileNameOnly_data();
    void writesFileNameOnly();
    void fatalDoesNotStop();
    void emptyFolderWritesNothing();
    void lastLineIsDestroyedInSenderForm();
    void macrosAreSilentWithoutLogger();
    void assertLogsConditionAndGoesOn();
    void threadsNeverInterleave();
    void fullFileStopsGrowingAndKeepsItsStart();
    void repeatedCauseIsLoggedOnce();
    void holdWritesOrDropsWhatItHeld();
};

// Six dated files exist when the first logger starts: the two oldest go, four stay, and the day's
// file then makes five. In the second round the day's file already exists and counts among the
// four that stay. So the trimming comes before the opening, and files not named *.log are left
// alone.
void TestLogger::removesOldestFilesBeforeOpening()
{
    QTemporaryDir dir;
    const QStringList old = {"2015-06-25.log", "2015-06-26.log", "2015-06-27.log",
                             "2015-06-28.log", "2015-06-29.log", "2015-06-30.log"};
    for (const QString& name : old) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFile other(dir.filePath("notes.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    {
        Logger logger(dir.path(), nullptr);
    }
    const QStringList left = QDir(dir.path()).entryList({"*.log"}, QDir::Files, QDir::Name);
    QCOMPARE(left, QStringList({"2015-06-27.log", "2015-06-28.log", "2015-06-29.log", "2015-06-30.log", TodayFileName()}));
    QVERIFY(QFile::exists(dir.filePath("notes.txt")));

    // Seven files including today's: the three oldest go, so four remain with the day's file.
    for (const QString& name : old.mid(0, 2)) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    {
        Logger logger(dir.path(), nullptr);
    }
    QCOMPARE(QDir(dir.path()).entryList({"*.log"}, QDir::Files).size(), 4);
}

// Two loggers in turn give four lines: a message and a closing line from the first, then the same
// from the second. Had the second one truncated the file, only its own two would be left.
void TestLogger::appendsToTheDaysFile()
{
    QTemporaryDir dir;
    {
        Logger first(dir.path(), nullptr);
        first.Message("first.cpp", 1, "one");
    }
    {
        Logger second(dir.path(), nullptr);
        second.Message("second.cpp", 2, "two");
    }
    const QStringList lines = ReadLines(dir.filePath(TodayFileName()));
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(0).endsWith("first.cpp:1 - one"));
    QVERIFY(lines.at(1).startsWith("Sender: Logger ["));
    QVERIFY(lines.at(2).endsWith("second.cpp:2 - two"));
}

// The field is seven characters wide. When the padding is odd the spare blank goes to the right:
// ACTION has six letters, so it gets none before and one after, while MSG gets two on both sides.
void TestLogger::writesLevelsCentred_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("field");
    QTest::newRow("trace") << 0 << " TRACE ";
    QTest::newRow("action") << 1 << "ACTION ";
    QTest::newRow("message") << 2 << "  MSG  ";
    QTest::newRow("warning") << 3 << "(WARN) ";
    QTest::newRow("error") << 4 << "[ERROR]";
    QTest::newRow("fatal") << 5 << "{FATAL}";
}

void TestLogger::writesLevelsCentred()
{
    QFETCH(int, level);
    QFETCH(QString, field);
    QTemporaryDir dir;
    {
        Logger logger(dir.path(), nullptr);
        const QString text = "text with\ttab";
        // The number only picks the method to call; it is not handed to the logger.
        switch (level) {
        case 0: logger.Trace("a.cpp", 7, text); break;
        case 1: logger.Action("a.cpp", 7, text); break;
        case 2: logger.Message("a.cpp", 7, text); break;
        case 3: logger.Warning("a.cpp", 7, text); break;
        case 4: logger.Error("a.cpp", 7, text); break;
        case 5: logger.Fatal("a.cpp", 7, text); break;
        }
    }
    const QStringList lines = ReadLines(dir.filePath(TodayFileName()));
    QCOMPARE(lines.size(), 2);
    const QRegularExpressionMatch match = KLinePattern.match(lines.first());
    QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
    QCOMPARE(match.captured(2), field);
    QCOMPARE(match.captured(3), QString("a.cpp"));
    QCOMPARE(match.captured(4), QString("7"));
    QCOMPARE(match.captured(5), QString("text with\ttab"));
}

void TestLogger::writesFileNameOnly_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("written");
    QTest::newRow("nested") << "/home/dev/src/morvel/MainWindow.cpp" << "MainWindow.cpp";
    QTest::newRow("relative") << "src/Logger.cpp" << "Logger.cpp";
    QTest::newRow("bare") << "Logger.cpp" << "Logger.cpp";
    QTest::newRow("null") << QString() << QString();
}

void TestLogger::writesFileNameOnly()
{
    QFETCH(QString, path);
    QFETCH(QString, written);
    QTemporaryDir dir;
    {
        Logger logger(dir.path(), nullptr);
        // Named so that the bytes outlive the call: constData() points into them. The null row
        // passes a real null pointer, and its expected null QString compares equal to the empty
        // capture.
        const QByteArray bytes = path.toUtf8();
        logger.Error(path.isNull() ? nullptr : bytes.constData(), 42, "boom");
    }
    const QStringList lines = ReadLines(dir.filePath(TodayFileName()));
    const QRegularExpressionMatch match = KLinePattern.match(lines.value(0));
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(3), written);
}

// Both loggers have the day's file open at the same time. The one without a handler adds nothing
// to the count, while the other calls its handler for the file-and-line form and for the sender
// form, hence 2. The message after them shows that the process goes on.
void TestLogger::fatalDoesNotStop()
{
    QTemporaryDir dir;
    sFatalCalls = 0;
    {
        Logger silent(dir.path(), nullptr);
        silent.Fatal("x.cpp", 1, "no handler");
        Logger withHandler(dir.path(), CountFatal);
        withHandler.Fatal("x.cpp", 2, "handler");
        withHandler.Fatal(&withHandler, "sender form");
        withHandler.Message("x.cpp", 3, "still running");
    }
    QCOMPARE(sFatalCalls.load(), 2);
    QVERIFY(ReadLines(dir.filePath(TodayFileName())).join('\n').contains("still running"));
}

void TestLogger::emptyFolderWritesNothing()
{
    QTemporaryDir dir;
    // With the temporary folder as the current one, a file created under a relative path would
    // show up in the listing at the end.
    QDir::setCurrent(dir.path());
    sWarnings.clear();
    QtMessageHandler previous = qInstallMessageHandler(CaptureMessages);
    {
        Logger logger(QString(), nullptr);
        logger.Message("a.cpp", 1, "nowhere");
        QCOMPARE(logger.LogDirPath(), QString());
    }
    // Put back after the logger is destroyed, so that warnings from its closing line would be
    // captured too.
    qInstallMessageHandler(previous);
    QVERIFY(sWarnings.isEmpty());
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// The sender form carries the sender's name, a time without milliseconds and a one-letter level,
// in place of a thread number, file and line.
void TestLogger::lastLineIsDestroyedInSenderForm()
{
    QTemporaryDir dir;
    {
        Logger logger(dir.path(), nullptr);
        QCOMPARE(logger.LogDirPath(), QDir(dir.path()).absolutePath());
        logger.Message("a.cpp", 1, "hello");
    }
    const QStringList lines = ReadLines(dir.filePath(TodayFileName()));
    QVERIFY(QRegularExpression("^Sender: Logger \\[\\d\\d:\\d\\d:\\d\\d\\] \\(M\\) - Destroyed\\.$")
                .match(lines.last())
                .hasMatch());
}

void TestLogger::macrosAreSilentWithoutLogger()
{
    Logger::_global = nullptr;
    int evaluated = 0;
    auto text = [&evaluated]() {
        ++evaluated;
        return QString("x");
    };
    LOG_MESSAGE(text());
    LOG_ERROR(text());
    int conditionEvaluated = 0;
    // The condition yields 1 == 0, so the assertion fails on purpose. Without a logger the message
    // texts above are never evaluated, but an assertion's condition still is, exactly once; code
    // may rely on its side effects.
    LOG_ASSERT(++conditionEvaluated == 0);
    QCOMPARE(evaluated, 0);
    QCOMPARE(conditionEvaluated, 1);
}

void TestLogger::assertLogsConditionAndGoesOn()
{
    QTemporaryDir dir;
    {
        Logger logger(dir.path(), nullptr);
        Logger::_global = &logger;
        const int value = 3;
        LOG_ASSERT(value == 4);
        LOG_ASSERT(value == 3);
        LOG_ACTION("after");
    }
    // The test does not reset the pointer itself: the logger's destruction has to clear it, or
    // later macros would use a dead object.
    QVERIFY(Logger::_global == nullptr);
    const QStringList lines = ReadLines(dir.filePath(TodayFileName()));
    // The failed assertion, the action and the closing line; the assertion that holds writes
    // nothing.
    QCOMPARE(lines.size(), 3);
    const QRegularExpressionMatch match = KLinePattern.match(lines.at(0));
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(2), QString("(WARN) "));
    QVERIFY(match.captured(5).startsWith("Assertion 'value == 4' failed, file: "));
    QVERIFY(match.captured(5).contains("tst_logger.cpp, line: "));
    QVERIFY(lines.at(1).endsWith(" - after"));
}

void TestLogger::threadsNeverInterleave()
{
    QTemporaryDir dir;
    constexpr int KThreads = 8;
    constexpr int KLines = 400;
    {
        Logger logger(dir.path(), nullptr);
        std::vector<QThread*> threads;
        for (int t = 0; t < KThreads; ++t) {
            // The thread number is captured by value because the loop goes on changing it. The
            // logger is captured by reference, so the threads must be waited for before its block
            // ends.
            threads.push_back(QThread::create([&logger, t]() {
                const QString payload = QString("thread-%1-").arg(t) + QString(200, QChar('a' + t));
                for (int i = 0; i < KLines; ++i)
                    logger.Message("worker.cpp", i, payload);
            }));
        }
        for (QThread* thread : threads)
            thread->start();
        for (QThread* thread : threads) {
            thread->wait();
            delete thread;
        }
    }
    const QStringList lines = ReadLines(dir.filePath(TodayFileName()));
    // 8 threads of 400 lines make 3200, plus the closing line.
    QCOMPARE(lines.size(), KThreads * KLines + 1);
    for (int i = 0; i < lines.size() - 1; ++i) {
        const QRegularExpressionMatch match = KLinePattern.match(lines.at(i));
        QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
        const QString text = match.captured(5);
        // The digit after "thread-" tells which payload to expect, 200 times 'd' for thread 3, so
        // a line with a piece of another thread's text fails the comparison. Reading one digit
        // limits KThreads to ten.
        const int t = text.mid(7, 1).toInt();
        QCOMPARE(text, QString("thread-%1-").arg(t) + QString(200, QChar('a' + t)));
    }
}

void TestLogger::fullFileStopsGrowingAndKeepsItsStart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(TodayFileName());
    const qint64 cap = 4096;
    const QString payload(100, 'x');
    {
        Logger logger(dir.path(), nullptr);
        logger.SetMaxFileBytes(cap);
        logger.Message("first.cpp", 1, "start of the day");
        for (int i = 0; i < 200; ++i)
            logger.Warning("flood.cpp", i, payload);
    }
    const qint64 full = QFileInfo(path).size();
    QStringList lines = ReadLines(path);
    QVERIFY(lines.first().endsWith("first.cpp:1 - start of the day"));
    QVERIFY(lines.at(1).endsWith("flood.cpp:0 - " + payload));
    // The lines that fit, then the one line that says the rest is not written.
    const QString note = "The log file has reached 4096 bytes: nothing more of this run is written into it.";
    // The note is the very last line, so the full file does not get the logger's closing line
    // either.
    QVERIFY2(lines.last().endsWith(note), qPrintable(lines.last()));
    QCOMPARE(lines.filter(note).size(), 1);
    // For a cap of 4096 the size must lie above 3896 and at most at 4296: the file fills up to
    // about one line from the cap, and the note may take it past.
    QVERIFY(full > cap - 200 && full <= cap + 200);
    for (int i = 0; i < lines.size() - 1; ++i)
        QVERIFY2(KLinePattern.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));

    // A later run of the same day finds the file full: it says so once and adds nothing more.
    {
        Logger logger(dir.path(), nullptr);
        logger.SetMaxFileBytes(cap);
        for (int i = 0; i < 50; ++i)
            logger.Message("later.cpp", i, payload);
    }
    lines = ReadLines(path);
    QCOMPARE(lines.filter(note).size(), 2);
    QVERIFY(lines.filter("later.cpp").isEmpty());
    // The second run may add its own note and no more, which fits in 200 bytes.
    QVERIFY(QFileInfo(path).size() < full + 200);
}

void TestLogger::repeatedCauseIsLoggedOnce()
{
    QTemporaryDir dir;
    int evaluated = 0;
    {
        Logger logger(dir.path(), nullptr);
        Logger::_global = &logger;
        // One call site, as a paint or decode loop meets it: once per cause.
        for (int frame = 0; frame < 300; ++frame) {
            const int width = frame < 200 ? 1920 : 1280;
            // The cause changes once, at frame 200, so 300 passes give two messages. The comma
            // expression counts how often the text is built: a repeated cause must not even
            // evaluate it, nor must the call without a logger further down, so the count ends at
            // 2.
            LOG_WARNING_ONCE(QString::number(width), (++evaluated, QString("sizes differ: %1").arg(width)));
        }
        // Another call site with the same cause is another message.
        LOG_WARNING_ONCE("1920", "elsewhere: 1920");
        for (int packet = 0; packet < 3; ++packet)
            LOG_ERROR_ONCE("x", "error once");
        Logger::_global = nullptr;
        LOG_WARNING_ONCE("none", (++evaluated, QString("without a logger")));
    }
    QCOMPARE(evaluated, 2);
    const QString text = ReadLines(dir.filePath(TodayFileName())).join('\n');
    QCOMPARE(text.count("sizes differ: 1920"), 1);
    QCOMPARE(text.count("sizes differ: 1280"), 1);
    QCOMPARE(text.count("elsewhere: 1920"), 1);
    QCOMPARE(text.count("[ERROR]"), 1);
}

void TestLogger::holdWritesOrDropsWhatItHeld()
{
    QTemporaryDir dir;
    QString dropped;
    QString nested;
    {
        Logger logger(dir.path(), nullptr);
        Logger::_global = &logger;
        // A try whose lines say nothing new: dropped.
        {
            Logger::Hold hold;
            LOG_WARNING("first try failed");
            // Must stay directly above the LOG_ERROR line, whose number it works out.
            const int line = __LINE__ + 1;
            LOG_ERROR("cannot open x");
            dropped = hold.Text();
            QCOMPARE(dropped.split('\n').size(), 2);
            QVERIFY2(dropped.endsWith(QString("tst_logger.cpp:%1 - cannot open x").arg(line)), qPrintable(dropped));
            hold.Drop();
            // Logged while the hold object still exists, yet it has to reach the file: Drop()
            // discards what was held before it, not what follows.
            LOG_MESSAGE("written once the hold ended");
        }
        // Holds nest: the inner one's lines go into the outer one, whose end writes them all.
        {
            Logger::Hold outer;
            LOG_MESSAGE("outer line");
            {
                Logger::Hold inner;
                LOG_MESSAGE("inner line");
                QVERIFY(inner.Text().endsWith(" - inner line"));
                // Hands the inner line to the outer hold, which then has two lines. The outer one
                // is neither written nor dropped by hand, so its destructor writes them, in the
                // order they were logged.
                inner.Write();
            }
            nested = outer.Text();
        }
        // Only the thread that made a hold is held.
        {
            Logger::Hold hold;
            QThread* other = QThread::create([] { LOG_MESSAGE("another thread's line"); });
            other->start();
            // Waiting first makes sure the line has been logged when the hold's text is checked.
            // The hold is then dropped, so the line can appear in the file only if it bypassed the
            // hold.
            other->wait();
            delete other;
            QCOMPARE(hold.Text(), QString());
            hold.Drop();
        }
        Logger::_global = nullptr;
    }
    QCOMPARE(nested.split('\n').size(), 2);
    const QString text = ReadLines(dir.filePath(TodayFileName())).join('\n');
    QVERIFY(!text.contains("first try failed"));
    QVERIFY(!text.contains("cannot open x"));
    QCOMPARE(text.count("written once the hold ended"), 1);
    QCOMPARE(text.count("outer line"), 1);
    QCOMPARE(text.count("inner line"), 1);
    QVERIFY(text.indexOf("outer line") < text.indexOf("inner line"));
    QCOMPARE(text.count("another thread's line"), 1);
}

// No application object is created: the tests need no event loop, and QThread::wait() blocks
// without one.
QTEST_APPLESS_MAIN(TestLogger)
#include "tst_logger.moc"
