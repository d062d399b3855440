/*
 * Builds the failure dialog for a restore that lacks camera information, and fills its two lines
 * for each problem. SetProblem derives the headline and the advice from the problem, and SetLines
 * puts both on the labels and fits them to the width. ShowFailureDialog fills the lines and then
 * shows the dialog modally, so each showing carries the current problem. The constructor starts
 * with the general no-camera-information lines, and the dialog centres on its owner each time it
 * appears.
 */
#include "ui/FailBox.h"

#include "words/CameraInfoWords.h"

using namespace tamberlin::ui;

namespace {

const Font kHeadlineFont{13, true};
const Font kAdviceFont{13, false};

} // namespace

TFailBox::TFailBox(Window& owner)
    : Form(owner, "FailBox", "Failed", {512, 225}, SizeOf::Outer, kClosableDialogFrame, Font{11, false})
{
    headlineLabel = new Label(*this, "Label1", Alignment::Center, kHeadlineFont);
    headlineLabel->SetBounds({8, 32, 489, 25});
    adviceLabel = new Label(*this, "Label2", Alignment::Center, kAdviceFont);
    adviceLabel->SetBounds({8, 80, 489, 25});
    // Until a problem is set, the lines are the general ones, fitted the same way as any later
    // pair.
    SetLines(std::string(tamberlin::kNoCameraInfoHeadline), std::string(tamberlin::kNoCameraInfoAdvice));
    cancelButton = new BitBtn(*this, "BitBtn1", BitBtn::Kind::Cancel);
    cancelButton->SetBounds({184, 128, 137, 41});
    cancelButton->SetFont(Font{13, true});
    CentreOnOwnerEachTime();
}

void TFailBox::SetLines(const std::string& headline, const std::string& advice)
{
    // Designed for a narrower font than this platform's: just small enough
    // to be read whole, from the designed size each time.
    headlineLabel->SetFont(kHeadlineFont);
    headlineLabel->SetCaption(headline);
    headlineLabel->FitFontToWidth();
    adviceLabel->SetFont(kAdviceFont);
    adviceLabel->SetCaption(advice);
    adviceLabel->FitFontToWidth();
}

void TFailBox::SetProblem(const tamberlin::CameraInfoProblem& problem)
{
    SetLines(tamberlin::CameraInfoHeadline(problem), CameraInfoAdviceLine(problem));
}

void TFailBox::ShowFailureDialog(const tamberlin::CameraInfoProblem& problem)
{
    // Filled before ShowModal, since the modal call returns only after the dialog is closed.
    SetProblem(problem);
    ShowModal();
}

std::string CameraInfoAdviceLine(const tamberlin::CameraInfoProblem& problem)
{
    // The general advice is used only when information is missing and the file names no model. Any
    // other problem names the camera to acquire from, as in "Use "Acquire | Camera info" on a
    // known good file from …, then retry.".
    if (problem.kind == tamberlin::CameraInfoProblem::Kind::Missing && problem.model.empty()) {
        return std::string(tamberlin::kNoCameraInfoAdvice);
    }
    return "Use \"Acquire | Camera info\" on a known good file from " + tamberlin::CameraToAcquireFrom(problem) +
           ", then retry.";
}
