#pragma once

// References run through a command-line tool, timed two ways: the wall time of the whole
// process as a user on the command line would see it (start-up, probing and all), and the
// time of the same work alone: ffmpeg's own -benchmark real time (what it spends
// transcoding, after its start-up and the opening of its files), or for other tools the wall
// time less the tool's start-up measured in the same round (the median of a few runs that do
// no work: `TOOL --version`). SQLite references run in this process (SqliteReference.h).

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace VarneskBench {

struct ToolRun
{
    bool ok = false;
    double wallSeconds = 0; // the whole process
    double ownSeconds = 0;  // the work alone
    double processorSeconds = -1; // ffmpeg's own user + system time (-benchmark), -1 when not known
    QByteArray output;      // standard output and error
};

// Runs the program and waits for it; ownSeconds is the wall time.
inline ToolRun RunTool(const QString& program, const QStringList& arguments)
{
    ToolRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer wall;
    wall.start();
    process.start(program, arguments);
    run.ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.wallSeconds = run.ownSeconds = wall.nsecsElapsed() / 1e9;
    run.output = process.readAll();
    if (!run.ok)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), run.output.right(2000).constData());
    return run;
}

// ffmpeg's -benchmark line (at the info level, whatever -v the arguments give) and its rtime.
inline QStringList WithBenchmark(QStringList arguments)
{
    const int level = std::max(arguments.indexOf("-v"), arguments.indexOf("-loglevel"));
    if (level >= 0 && level + 1 < arguments.size())
        arguments[level + 1] = "info";
    else
        arguments = QStringList{"-v", "info"} + arguments;
    return QStringList{"-benchmark", "-nostats"} + arguments;
}

inline double BenchmarkRealSeconds(const QByteArray& output)
{
    const QRegularExpressionMatch match =
        QRegularExpression("bench: utime=[0-9.]+s stime=[0-9.]+s rtime=([0-9.]+)s").match(QString::fromUtf8(output));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// The user + system time of ffmpeg's -benchmark line, over all its threads; -1 when missing.
inline double BenchmarkProcessorSeconds(const QByteArray& output)
{
    const QRegularExpressionMatch match =
        QRegularExpression("bench: utime=([0-9.]+)s stime=([0-9.]+)s rtime=").match(QString::fromUtf8(output));
    return match.hasMatch() ? match.captured(1).toDouble() + match.captured(2).toDouble() : -1;
}

// ffmpeg with -benchmark: ownSeconds is its rtime, processorSeconds its utime + stime.
inline ToolRun RunFfmpeg(const QStringList& arguments)
{
    ToolRun run = RunTool("ffmpeg", WithBenchmark(arguments));
    const double rtime = BenchmarkRealSeconds(run.output);
    if (rtime < 0) {
        std::fprintf(stderr, "ffmpeg printed no benchmark line\n");
        run.ok = false;
    }
    run.ownSeconds = rtime;
    run.processorSeconds = BenchmarkProcessorSeconds(run.output);
    return run;
}

// Several ffmpeg at once (as a parallel export runs them): the wall time of all, as their own
// time the longest rtime among them, and as their processor time the sum of theirs.
inline ToolRun RunFfmpegTogether(const QList<QStringList>& runs)
{
    ToolRun all;
    all.ok = true;
    all.processorSeconds = 0;
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer wall;
    wall.start();
    for (const QStringList& arguments : runs) {
        processes.emplace_back(new QProcess);
        processes.back()->setProcessChannelMode(QProcess::MergedChannels);
        processes.back()->start("ffmpeg", WithBenchmark(arguments));
    }
    for (auto& process : processes) {
        const bool ok = process->waitForFinished(-1) && process->exitStatus() == QProcess::NormalExit
                        && process->exitCode() == 0;
        const QByteArray output = process->readAll();
        const double rtime = BenchmarkRealSeconds(output);
        if (!ok || rtime < 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", output.right(2000).constData());
            all.ok = false;
        }
        all.ownSeconds = std::max(all.ownSeconds, rtime);
        all.processorSeconds += std::max(0.0, BenchmarkProcessorSeconds(output));
    }
    all.wallSeconds = wall.nsecsElapsed() / 1e9;
    return all;
}

// How many rounds a bench that takes turns with its reference runs: VARNESK_BENCH_ROUNDS when
// set, else `byDefault`.
inline int Rounds(int byDefault = 3)
{
    const int asked = qEnvironmentVariableIntValue("VARNESK_BENCH_ROUNDS");
    return asked > 0 ? asked : byDefault;
}

// The median of a bench's figures (of an even count, the mean of the middle two); 0 for none.
template <typename Figures>
double Median(Figures values)
{
    std::sort(values.begin(), values.end());
    const int n = int(values.size());
    if (n == 0)
        return 0;
    return n % 2 ? double(values[n / 2]) : (double(values[n / 2 - 1]) + double(values[n / 2])) / 2;
}

// The median of the ratios of figures taken in pairs (ours[i] against theirs[i], one right
// after the other): the machine's speed drifts over seconds, and a pair's ratio is less
// moved by it than the ratio of two medians taken apart.
template <typename Figures>
double PairedRatio(const Figures& ours, const Figures& theirs)
{
    QVector<double> ratios;
    for (int i = 0; i < int(std::min(ours.size(), theirs.size())); ++i)
        if (double(theirs[i]) > 0)
            ratios << double(ours[i]) / double(theirs[i]);
    return ratios.isEmpty() ? NAN : Median(ratios);
}

// The start-up of a tool: the median wall time of `runs` runs that do no work.
inline double ToolStartSeconds(const QString& program, const QStringList& noWork = {"--version"}, int runs = 3)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer wall;
        wall.start();
        process.start(program, noWork);
        process.waitForFinished(-1);
        seconds.push_back(wall.nsecsElapsed() / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds.empty() ? 0 : seconds.at(seconds.size() / 2);
}

} // namespace VarneskBench
