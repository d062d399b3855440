// Start-up's windows, created once in their order: the main window, the
// batch window, the result dialog and the failure dialog; then the card
// rescue's two windows and the About dialog. Each is put in app, which must
// outlive them.
#pragma once

#include "ui/AppState.h"

void CreateForms(AppState& app);
