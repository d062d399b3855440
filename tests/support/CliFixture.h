// tamberlin-cli as a user runs it, for the command-line tests of every
// platform: a folder the commands work in, a home outside it whose data
// folder takes the camera-info file, and what a run printed.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/files/Paths.h"
#include "support/CameraFile.h"
#include "support/TempDir.h"

namespace tamberlin::test {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    long peakMemoryKiB = 0; // when measured; 0 when the process ended before it could be
};

class CliFixture : public ::testing::Test {
protected:
    // What a run gets in its environment: its camera-info file goes into the
    // test's own data folder, never the user's.
    std::vector<std::string> Environment() const { return {"XDG_DATA_HOME=" + (home / "data"), "HOME=" + home.Path()}; }

    // A file the run printed into, with its lines ended by '\n' alone, as
    // the program ends them on Linux.
    static std::string Text(const std::string& path)
    {
        const Bytes bytes = ReadFile(path);
        std::string text(bytes.begin(), bytes.end());
        for (size_t at = 0; (at = text.find(kLineEnd, at)) != std::string::npos; ++at) {
            text.replace(at, kLineEnd.size(), "\n");
        }
        return text;
    }

    static CameraFile Camera(bool withCamf, bool withPreview = true) { return TinyCameraFile(withCamf, withPreview); }

    TempDir home; // outside the folder the commands work in
    TempDir dir;
};

} // namespace tamberlin::test
