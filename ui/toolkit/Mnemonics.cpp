/*
 * Converts between a caption written with '&' marks and its shown text plus the byte offset of the
 * mnemonic. Parse removes the marks, Marked puts them back, and Mnemonic reads out the marked
 * character.
 */
#include "ui/toolkit/Mnemonics.h"

namespace tamberlin::ui {

MarkedCaption MarkedCaption::Parse(const std::string& marked)
{
    MarkedCaption caption;
    for (size_t i = 0; i < marked.size(); ++i) {
        // "E&xit" skips the '&' at 1, marks 'x' at offset 1 and gives "Exit". A lone '&' at the
        // end has nothing after it and stays a literal.
        if (marked[i] == '&' && i + 1 < marked.size()) {
            ++i;
            // "&&" keeps one '&' and marks nothing, and a later mark is ignored once one is set.
            if (marked[i] != '&' && caption.mnemonic == std::string::npos) {
                caption.mnemonic = caption.text.size();
            }
        }
        caption.text += marked[i];
    }
    return caption;
}

MarkedCaption MarkedCaption::Plain(std::string text) { return {std::move(text), std::string::npos}; }

std::string MarkedCaption::Mnemonic() const
{
    if (mnemonic == std::string::npos) {
        return {};
    }
    // The whole character: the bytes that continue its UTF-8 start with 10.
    size_t end = mnemonic + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        ++end;
    }
    return text.substr(mnemonic, end - mnemonic);
}

std::string MarkedCaption::Marked() const
{
    std::string marked;
    for (size_t i = 0; i < text.size(); ++i) {
        // A literal '&' is doubled and the mnemonic gets one: "Exit" with mnemonic 1 becomes
        // "E&xit" again.
        if (i == mnemonic || text[i] == '&') {
            marked += '&';
        }
        marked += text[i];
    }
    return marked;
}

} // namespace tamberlin::ui
