// The file system the windows use, as the app's system names it: the disk
// unless a test put a failing or a stalled one there.
#pragma once

#include <memory>
#include <string>

#include "core/Outcome.h"
#include "core/files/FileSystem.h"
#include "ui/AppState.h"
#include "ui/toolkit/Thumbnails.h"

// The one in use now; the caller holds it for as long as its reads last.
std::shared_ptr<tamberlin::FileSystem> DiskInUse(const AppSystem& system);

// A file system held without owning it: the disk, which lives as long as
// the program, or one that outlives every read through it.
std::shared_ptr<tamberlin::FileSystem> NotOwned(tamberlin::FileSystem& fs);

// Reads the preview of a file the windows list (an X3F file's largest JPEG
// section, or a JPEG file itself) through the file system in use when it
// was made, for thumbnails of it; without one, why, as WhyNoPreview says.
tamberlin::ui::Thumbnails::Reader PreviewReader(const AppSystem& system);

// Why a file's preview cannot be shown, for its reading's outcome, as the
// preview pane says it: empty, not an X3F file, a damaged directory (File >
// Restore mends it), no preview in it, a failing disk; empty for others.
std::string WhyNoPreview(tamberlin::Outcome outcome, const std::string& path, tamberlin::FileSystem& fs);
