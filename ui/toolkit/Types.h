// The plain values the toolkit's controls are described with. Sizes and
// places are pixels as the windows were designed, at 96 pixels per inch;
// each backend scales them to the screen it draws on.
//
// Text: every string the toolkit takes or gives is UTF-8 for fixed texts,
// and for file names the bytes the file system holds (UTF-8 on Windows, by
// the library's choice; on Linux whatever the name's bytes are). Backends
// show undecodable bytes as replacement characters but never change a name
// that passes through a control.
#pragma once

#include <functional>
#include <string>

namespace tamberlin::ui {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// How a control follows its window when the window is larger than it was
// designed: the shares of the extra width that its left edge moves by and
// its width grows by, and the same of the extra height. Nothing moves or
// grows by default; {0, 1, 0, 1} fills what the window gains, {1, 0, 1, 0}
// keeps to the bottom-right corner, {0.5, 0, 0.5, 0} stays centred.
struct Growth {
    double left = 0;
    double width = 0;
    double top = 0;
    double height = 0;
    friend bool operator==(const Growth&, const Growth&) = default;
};

// The system's sans-serif font at a character height in pixels; the windows
// were designed with such heights.
struct Font {
    int pixelHeight = 11;
    bool bold = false;
    friend bool operator==(const Font&, const Font&) = default;
};

enum class Alignment { Left, Center };

// What a modal window ends with.
enum class ModalResult { None, OK, Cancel };

using Handler = std::function<void()>;

} // namespace tamberlin::ui
