// The file system the windows' operations read and write: the disk; tests
// put a failing or a stalled one here (nullptr: the disk again). Whoever
// reads through it holds it: a folder read that never came back keeps a
// shared one alive, and one given by pointer must outlive such reads.
#pragma once

#include <cstddef>
#include <memory>

#include "core/files/FileSystem.h"
#include "ui/toolkit/Thumbnails.h"

std::shared_ptr<tamberlin::FileSystem> WindowsFileSystem();
void UseWindowsFileSystem(std::shared_ptr<tamberlin::FileSystem> fs);
void UseWindowsFileSystem(tamberlin::FileSystem* fs);
void UseWindowsFileSystem(std::nullptr_t);

// Reads the preview of a file the windows list (an X3F file's largest JPEG
// section, or a JPEG file itself) through the file system in use when it
// was made, for thumbnails of it.
tamberlin::ui::Thumbnails::Reader PreviewReader();
