#include "ui/SuccessBox.h"

#include <algorithm>
#include <vector>

using namespace tamberlin::ui;

namespace {

// The designed client area and the text's line in it.
constexpr Size kClient{298, 106};
constexpr int kTextWidth = 249;
constexpr int kLineHeight = 17;
// How wide the text may grow: a long name reads on a few lines of a
// dialog of a reader's width, not on one line as wide as the screen.
constexpr int kWidestText = 480;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

} // namespace

TSuccessBox::TSuccessBox(Window& owner)
    : Form(owner, "SuccessBox", "Result", kClient, SizeOf::Client, kDialogFrame, Font{13, false})
{
    // The box is made first, so that the text lies on it.
    bevel = new Bevel(*this, "Bevel1");
    bevel->SetBounds({16, 16, 265, 33});
    resultText = new StaticText(*this, "SuccessText", Alignment::Center, Font{13, true});
    resultText->SetBounds({24, 24, kTextWidth, 20});
    resultText->SetCaption("No jpeg images found");
    okButton = new BitBtn(*this, "BitBtn1", BitBtn::Kind::OK);
    okButton->SetBounds({104, 64, 75, 25});
    CentreOnOwnerEachTime();
}

void TSuccessBox::ShowResult(const std::string& title, const std::string& text)
{
    SetCaption(title);
    SetResultText(text);
    ShowModal();
}

void TSuccessBox::FormShow()
{
    const Font font = resultText->GetFont();
    int widest = 0;
    for (const std::string& line : Lines(resultText->Caption())) {
        widest = std::max(widest, TextWidth(font, line));
    }
    const int width = std::clamp(widest, kTextWidth, std::min(kWidestText, WorkArea().width - kClient.width));
    // A line too long for the widest dialog breaks at its spaces; a word
    // still too long is shortened in its middle, whole in the hint.
    std::string shown;
    int lines = 0;
    for (const std::string& line : Lines(WrapText(font, resultText->Caption(), width))) {
        shown += (lines++ == 0 ? "" : "\n") + (TextWidth(font, line) <= width ? line : ElideMiddle(font, line, width));
    }
    resultText->ShowShortened(shown);

    const int wider = width - kTextWidth;
    const int taller = (lines - 1) * kLineHeight;
    SetClientSize({kClient.width + wider, kClient.height + taller});
    bevel->SetBounds({16, 16, 265 + wider, 33 + taller});
    resultText->SetBounds({24, 24, kTextWidth + wider, 20 + taller});
    okButton->SetBounds({104 + wider / 2, 64 + taller, 75, 25});
}
