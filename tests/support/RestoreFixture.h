// The restore run as the restore tests share it: a file in memory
// restored with the camera-info file holding what the test gives, the
// outcome's text checked against the outcome; and the small inputs they
// build from.
#pragma once

#include <optional>

#include <gtest/gtest.h>

#include "operations/RestoreX3F.h"
#include "support/CameraFile.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingHooks.h"

namespace tamberlin::test {

// A camera-information section as acquisition saves it: identifier, a
// 28-byte header in all, and data.
inline const Bytes kSavedCamf = Concat({Bytes{'S', 'E', 'C', 'c'}, Bytes(24, 0x11), Bytes{1, 2, 3, 4, 5, 6, 7, 8}});

inline CameraFile WithoutCamf() { return MakeCameraFile({.camfBody = std::nullopt}); }

class RestoreX3FTest : public ::testing::Test {
protected:
    // Runs a restore of input, with the camera-info file holding camf when
    // given; returns the restored file, or nullopt when none was written.
    std::optional<Bytes> Restore(const Bytes& input, std::optional<Bytes> camf = kSavedCamf)
    {
        fs.Put("/raw/IMG.X3F", input);
        if (camf) {
            fs.Put("/data/X3F.CMF", *camf);
        } else {
            fs.Remove("/data/X3F.CMF");
        }
        fs.Remove("/raw/IMG_restored.X3F");
        job.InputPath = "/raw/IMG.X3F";
        job.OutputPath = "/raw/IMG_restored.X3F";
        hooks = RecordingHooks();
        result = RestoreX3F(job, GoodPhotoStore{"/data/X3F.CMF", false}, hooks, fs);
        if (result.outcome && result.outcome != Outcome::Created) {
            EXPECT_EQ(job.StatusText, OutcomeText(*result.outcome)) << "the text is the outcome's";
        }
        if (!fs.Has(job.OutputPath)) {
            return std::nullopt;
        }
        return fs.Get(job.OutputPath);
    }

    MemoryFileSystem fs;
    JobRecord job;
    RecordingHooks hooks;
    RestoreResult result;
};

// count identifiers of kind, back to back.
inline Bytes Identifiers(size_t count, char kind)
{
    Bytes bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), {'S', 'E', 'C', static_cast<uint8_t>(kind)});
    }
    return bytes;
}

} // namespace tamberlin::test
