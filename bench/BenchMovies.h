#pragma once

#include "CameraMp4Fixture.h"
#include "MovieFixture.h"

#include <QString>
#include <QTemporaryDir>
#include <QStringList>

#include <cstdio>

// A 1080p30 H.264 movie of `seconds` of moving test pictures at 8 Mbit/s, a key picture every
// `keyInterval` pictures, with a stereo 440 Hz AAC tone as long when `sound`: the plain movie
// the decoding, cutting, joining and mixing benchmarks work on. True when ffmpeg made it.
inline bool MakeMovie1080p30(const QString& path, int seconds, int keyInterval, bool sound)
{
    const QString duration = QString::number(seconds);
    QStringList arguments{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=" + duration};
    if (sound)
        arguments << "-f" << "lavfi" << "-i" << "sine=frequency=440:sample_rate=48000:duration=" + duration;
    arguments << "-c:v" << "libx264" << "-preset" << "veryfast" << "-b:v" << "8M" << "-g"
              << QString::number(keyInterval) << "-pix_fmt" << "yuv420p";
    if (sound)
        arguments << "-c:a" << "aac" << "-ac" << "2";
    return VarneskTest::MakeMovie(path, arguments);
}

// The movie a decoding or cutting benchmark reads: the file named on its command line
// (`given`), or else a plain 1080p30 movie made in `dir` as MakeMovie1080p30 makes it, said
// first. Empty (with the reason on stderr) when it could not be made.
inline QString GivenOrMadeMovie1080p30(const QString& given, const QTemporaryDir& dir, int seconds, int keyInterval,
                                       bool sound)
{
    if (!given.isEmpty())
        return given;
    const QString path = dir.filePath("movie-1080p30.mp4");
    std::printf("making a %d s 1080p30 H.264%s movie...\n", seconds, sound ? " + AAC" : "");
    std::fflush(stdout);
    if (!MakeMovie1080p30(path, seconds, keyInterval, sound)) {
        std::fprintf(stderr, "ffmpeg could not make the movie\n");
        return {};
    }
    return path;
}

// The camera movie the story-clip benchmarks work on: 1080p at 30 pictures a second with its
// seeded ride as sensor data. Says that it makes it; false (with the reason on stderr) when it
// cannot be made.
inline bool WriteCameraMovie1080p30(const QString& path, int seconds)
{
    std::printf("making a %d s 1080p30 camera movie with sensor data...\n", seconds);
    std::fflush(stdout);
    VarneskTest::CameraMp4Fixture::Options options;
    options.videoWidth = 1920;
    options.videoHeight = 1080;
    options.frameRate = 30;
    options.seconds = seconds;
    QString error;
    if (!VarneskTest::CameraMp4Fixture::Write(path, options, nullptr, &error)) {
        std::fprintf(stderr, "cannot make the movie: %s\n", qPrintable(error));
        return false;
    }
    return true;
}
