// What the windows share: the camera-info file, the records the commands
// fill, what they reach the disk and the cards through, and the windows
// themselves. Start-up makes one (CreateForms) and hands it to each window
// that reaches another window, a record or the disk; nothing else holds it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Drives.h"
#include "core/files/FileSystem.h"
#include "core/job/JobRecord.h"
#include "operations/CardAccess.h"
#include "operations/ExtractListedJpeg.h"

class TForm1;
class TExDirForm;
class TSuccessBox;
class TFailBox;
class TRescueForm;
class TRescueSummary;
class TAboutBox;

// The removable cards the rescue window offers.
using CardLister = std::function<std::vector<tamberlin::RemovableCard>()>;

// What the windows reach outside the program through. Each left empty is
// the system's own; a test puts its own in the app it made. Set on the GUI
// thread, and read there.
struct AppSystem {
    // The file system the windows' operations read and write (the disk).
    // Whoever reads through it takes a copy and holds it: a folder read that
    // never came back keeps a shared one alive, and one held without owning
    // it (NotOwned) must outlive such reads.
    std::shared_ptr<tamberlin::FileSystem> fileSystem{};
    CardLister cardLister{};
    // How a card the user may not open is opened instead (the system's asks
    // for the password through the desktop's agent). Called on the worker.
    tamberlin::DiskServiceOpener diskService{};
};

struct AppState {
    // Fixed at start-up, before any window exists.
    std::string camfFile{};
    // The record the main window's commands fill and the operations answer in.
    tamberlin::JobRecord job{};
    // The batch window's own record: the paths it works on, the last outcome
    // and the count of JPEG files created since it was last closed.
    tamberlin::BatchRecord batch{};
    AppSystem system{};

    // The main window owns the others: deleting it deletes them all.
    TForm1* mainWindow = nullptr;
    TExDirForm* batchWindow = nullptr;
    TSuccessBox* resultDialog = nullptr;
    TFailBox* failureDialog = nullptr;
    TRescueForm* rescueWindow = nullptr;
    TRescueSummary* rescueSummary = nullptr;
    TAboutBox* aboutBox = nullptr;
};
