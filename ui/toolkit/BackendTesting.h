// What a platform gives the tests besides the port (Backend.h): acting on
// its controls as a user would, and reading back what they show. Each
// backend writes these beside the port's functions; ui/toolkit/Testing.h
// puts them in the toolkit's terms.
#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/Types.h"

namespace tamberlin::ui::testing {
enum class Key;
} // namespace tamberlin::ui::testing

namespace tamberlin::ui::backend {

struct Widget;

void ProcessEvents();
void PressCloseBox(Widget* window);
void PressKey(Widget* widget, testing::Key key);
// Alt with letter in the main window, then the letters of then in the menu
// that opens; the place on the bar of the menu that opened, -1 when none did.
int PressMnemonics(Widget* mainWindow, char letter, const std::string& then);
void TypeText(Widget* widget, const std::string& text);
// Alt with letter in a window, as the user presses a control's mnemonic.
void PressAccessKey(Widget* window, char letter);
// As the user maximising the window (its maximise box, or the system menu).
void Maximize(Widget* window);
// As the user dragging the window's corner: more pixels each way.
void Grow(Widget* window, Size more);
bool SaveImage(Widget* window, const std::string& pngPath);
// Paths dropped on the main window, as the platform delivers a drop from a
// file manager.
void DropFiles(Widget* mainWindow, const std::vector<std::string>& paths);
// What a list or drop-down list shows at a line, as drawn (elided) and as
// its hint.
std::string ShownLine(Widget* widget, int index);
std::string LineHint(Widget* widget, int index);
int DropDownWidth(Widget* combo);
// Where the platform's control stands in its container's client area, as
// the platform reports it.
Rect ShownBounds(Widget* widget);

} // namespace tamberlin::ui::backend
