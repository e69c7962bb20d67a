#pragma once

// References run through a command-line tool, timed two ways: the wall time of the whole
// process as a user on the command line would see it (start-up, probing and all), and the
// time of the same work alone: ffmpeg's own -benchmark real time (what it spends
// transcoding, after its start-up and the opening of its files), or for other tools the wall
// time less the tool's start-up measured in the same round (the median of a few runs that do
// no work: `TOOL --version`). SQLite references run in this process (SqliteReference.h).

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VarneskBench {

struct ToolRun
{
    bool ok = false;
    double wallSeconds = 0; // the whole process
    double ownSeconds = 0;  // the work alone
    double processorSeconds = -1; // ffmpeg's own user + system time (-benchmark), -1 when not known
    QByteArray output;      // standard output and error
};

// A tool started with posix_spawn, its standard output and error going to one memory file.
// The child shares this process's memory until it runs the tool (a vfork), where QProcess's
// fork would make every page of this process copy-on-write: each page the bench then writes
// faults once more, and a bench that takes turns with its reference would count those faults
// (hundreds a round, and cold caches) against our side.
class SpawnedTool
{
public:
    SpawnedTool(const QString& program, const QStringList& arguments)
    {
        _output = memfd_create("bench-tool-output", MFD_CLOEXEC);
        if (_output < 0)
            return;
        std::vector<QByteArray> words{program.toLocal8Bit()};
        for (const QString& argument : arguments)
            words.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, _output, 1);
        posix_spawn_file_actions_adddup2(&actions, _output, 2);
        if (posix_spawnp(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SpawnedTool()
    {
        if (_pid > 0)
            Wait();
        if (_output >= 0)
            ::close(_output);
    }
    SpawnedTool(const SpawnedTool&) = delete;
    SpawnedTool& operator=(const SpawnedTool&) = delete;

    // Waits for the tool; true when it ran and exited with 0. `output` gets what it printed.
    bool Wait(QByteArray* output = nullptr)
    {
        if (_pid <= 0)
            return false;
        int status = 0;
        pid_t waited;
        do
            waited = ::waitpid(_pid, &status, 0);
        while (waited < 0 && errno == EINTR);
        _pid = -1;
        if (output) {
            output->clear();
            char buffer[65536];
            ssize_t got;
            ::lseek(_output, 0, SEEK_SET);
            while ((got = ::read(_output, buffer, sizeof buffer)) > 0)
                output->append(buffer, int(got));
        }
        return waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t _pid = -1;
    int _output = -1;
};

// Runs the program and waits for it; ownSeconds is the wall time.
inline ToolRun RunTool(const QString& program, const QStringList& arguments)
{
    ToolRun run;
    QElapsedTimer wall;
    wall.start();
    SpawnedTool tool(program, arguments);
    run.ok = tool.Wait(&run.output);
    run.wallSeconds = run.ownSeconds = wall.nsecsElapsed() / 1e9;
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
    std::vector<std::unique_ptr<SpawnedTool>> tools;
    QElapsedTimer wall;
    wall.start();
    for (const QStringList& arguments : runs)
        tools.emplace_back(new SpawnedTool("ffmpeg", WithBenchmark(arguments)));
    for (auto& tool : tools) {
        QByteArray output;
        const bool ok = tool->Wait(&output);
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
        QElapsedTimer wall;
        wall.start();
        SpawnedTool(program, noWork).Wait();
        seconds.push_back(wall.nsecsElapsed() / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds.empty() ? 0 : seconds.at(seconds.size() / 2);
}

} // namespace VarneskBench
