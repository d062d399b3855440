// tamberlin-cli's commands on files: acquire, restore, extract and
// extract-dir. Each input gets one line on standard output, whatever its
// outcome, and a reason on standard error after it where there is one.
#pragma once

#include <string>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FileSystem.h"
#include "operations/GoodPhotoStore.h"

namespace tamberlin::cli {

// Where a command writes: beside each input, or into the folder given with
// --output-dir; and whether a file already there is replaced (--overwrite).
struct Destination {
    std::string folder;
    Existing existing = Existing::Keep;

    // The derived output path, in the folder when one was given.
    std::string For(const std::string& derived) const;
};

// Each returns the exit status.
int AcquireCommand(const std::string& input, const std::string& camfFile, FileSystem& fs);
int RestoreCommand(const std::vector<std::string>& inputs, const GoodPhotoStore& store, const Destination& destination,
                   FileSystem& fs);
int ExtractCommand(const std::vector<std::string>& inputs, const Destination& destination, FileSystem& fs);
// The folder's files, into outFolder when one is given.
int ExtractDirCommand(const std::string& folder, const std::string& outFolder, FileSystem& fs);

} // namespace tamberlin::cli
