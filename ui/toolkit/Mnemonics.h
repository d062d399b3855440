// Captions with a mnemonic, as menus and buttons take them: '&' before the
// letter that Alt chooses it by ("&File", "Extract &Directory"), "&&" for
// an ampersand itself; only the first mark counts.
#pragma once

#include <string>

namespace tamberlin::ui {

struct MarkedCaption {
    std::string text;                    // as shown, without the marks
    size_t mnemonic = std::string::npos; // where the mnemonic starts in text

    // Reads a caption written with marks.
    static MarkedCaption Parse(const std::string& marked);
    // A caption shown as it is, with no mnemonic: an ampersand is itself.
    static MarkedCaption Plain(std::string text);

    // The mnemonic's whole character; empty when there is none.
    std::string Mnemonic() const;
    // The caption as the platforms take it, the mnemonic marked.
    std::string Marked() const;
};

} // namespace tamberlin::ui
