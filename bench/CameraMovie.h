#pragma once

#include "CameraMp4Fixture.h"

#include <QString>

#include <cstdio>

// The camera movie the story-clip benchmarks work on: 1080p at 30 pictures a second with its
// seeded ride as sensor data. False (with the reason on stderr) when it cannot be made.
inline bool WriteCameraMovie1080p30(const QString& path, int seconds)
{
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
