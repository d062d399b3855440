// Rebuilds a damaged X3F file from the sections that can still be found in
// it, without trusting its own directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/FileSystem.h"
#include "core/JobRecord.h"
#include "core/OperationHooks.h"
#include "core/Outcome.h"

namespace tamberlin {

// The progress panel's captions during a restore.
inline constexpr std::string_view kScanningCaption = "Scanning File";
inline constexpr std::string_view kCopyingCaption = "Copying file segments";

// The failure dialog's two lines, shown when a restore needs camera
// information and none has been saved: the desktop program's FailBox and the
// command line's standard error both say them.
inline constexpr std::string_view kNoCameraInfoHeadline = "File restore failed. - No Camera info.";
inline constexpr std::string_view kNoCameraInfoAdvice =
    "Use  Acquire | Camera info to obtain valid info from a known good file, then retry.";

// What a restore ended with.
struct RestoreResult {
    // Created, or the failure, whose text is in StatusText; nothing when the
    // file needed camera information and the camera-info file could not be
    // opened: then the failure dialog was shown, StatusText is unchanged and
    // nothing was written.
    std::optional<Outcome> outcome;

    bool Created() const { return outcome == Outcome::Created; }
    bool NeedsCameraInfo() const { return !outcome.has_value(); }
};

// Writes OutputPath: InputPath's bytes up to its last directory identifier,
// the camera-info file camfFile when the kept bytes hold no camera
// information, and a new directory listing every section identifier found in
// the kept bytes. Progress goes to the hooks; so does the failure dialog
// when camera information is needed and camfFile cannot be opened.
RestoreResult RestoreX3F(JobRecord& job, const std::string& camfFile, OperationHooks& hooks, FileSystem& fs);

} // namespace tamberlin
