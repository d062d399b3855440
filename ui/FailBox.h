// The failure dialog of a restore that needs camera information when none
// fits: two lines, what is missing and how to get it, and a Cancel button,
// in a dialog's fixed frame over the main window.
#pragma once

#include "core/job/CameraInfoLocation.h"
#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Forms.h"

class TFailBox : public tamberlin::ui::Form {
public:
    explicit TFailBox(tamberlin::ui::Window& owner);

    tamberlin::ui::Label* headlineLabel; // "Label1": "File restore failed. - No Camera info."
    tamberlin::ui::Label* adviceLabel;   // "Label2": "Use  Acquire | Camera info to ..."
    tamberlin::ui::BitBtn* cancelButton; // "BitBtn1": "Cancel"

    // The show-failure-dialog hook: the lines say which camera's
    // information is missing, where the file names its camera; returns when
    // the user has closed the dialog.
    void ShowFailureDialog(const tamberlin::CameraInfoProblem& problem);
    // The two lines for problem, without showing the dialog.
    void SetProblem(const tamberlin::CameraInfoProblem& problem);

private:
    void SetLines(const std::string& headline, const std::string& advice);
};

// The dialog's second line: what to do to get the camera information.
std::string CameraInfoAdviceLine(const tamberlin::CameraInfoProblem& problem);
