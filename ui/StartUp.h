// Start-up's windows, created once in their order: the main window, the
// batch window, the result dialog and the failure dialog; then the card
// rescue's two windows.
#pragma once

void CreateForms();
