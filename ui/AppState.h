// What the windows share: the camera-info file, the records the commands
// fill, and the windows themselves. Start-up makes one (CreateForms) and
// hands it to each window that reaches another window or a record; nothing
// else holds it.
#pragma once

#include <string>

#include "core/job/JobRecord.h"
#include "operations/ExtractListedJpeg.h"

class TForm1;
class TExDirForm;
class TSuccessBox;
class TFailBox;
class TRescueForm;
class TRescueSummary;

struct AppState {
    // Fixed at start-up, before any window exists.
    std::string camfFile{};
    // The record the main window's commands fill and the operations answer in.
    tamberlin::JobRecord job{};
    // The batch window's own record: the paths it works on, the last outcome
    // and the count of JPEG files created since it was last closed.
    tamberlin::BatchRecord batch{};

    // The main window owns the others: deleting it deletes them all.
    TForm1* mainWindow = nullptr;
    TExDirForm* batchWindow = nullptr;
    TSuccessBox* resultDialog = nullptr;
    TFailBox* failureDialog = nullptr;
    TRescueForm* rescueWindow = nullptr;
    TRescueSummary* rescueSummary = nullptr;
};
