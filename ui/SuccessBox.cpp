#include "ui/SuccessBox.h"

#include <algorithm>
#include <vector>

using namespace tamberlin::ui;

namespace {

// The designed client area and the text's line in it.
constexpr Size kClient{298, 106};
constexpr int kTextWidth = 249;
constexpr int kLineHeight = 17;
// Room kept free beside the dialog when it grows to the screen's width.
constexpr int kScreenMargin = 48;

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
}

void TSuccessBox::FormShow()
{
    const std::vector<std::string> lines = Lines(resultText->Caption());
    int widest = 0;
    for (const std::string& line : lines) {
        widest = std::max(widest, TextWidth(resultText->GetFont(), line));
    }
    const int room = std::max(0, WorkArea().width - kClient.width - kScreenMargin);
    const int wider = std::clamp(widest - kTextWidth, 0, room);
    const int taller = static_cast<int>(lines.size() - 1) * kLineHeight;

    // Shortened only where even the widest dialog is too narrow.
    std::string shown;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool fits = TextWidth(resultText->GetFont(), lines[i]) <= kTextWidth + wider;
        shown +=
            (i == 0 ? "" : "\n") + (fits ? lines[i] : ElideMiddle(resultText->GetFont(), lines[i], kTextWidth + wider));
    }
    resultText->ShowShortened(shown);

    SetClientSize({kClient.width + wider, kClient.height + taller});
    bevel->SetBounds({16, 16, 265 + wider, 33 + taller});
    resultText->SetBounds({24, 24, kTextWidth + wider, 20 + taller});
    okButton->SetBounds({104 + wider / 2, 64 + taller, 75, 25});
}
