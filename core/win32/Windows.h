// <windows.h> as the platform's code includes it: without the macros min and
// max, which break the standard library, and without the rarely used parts.
// Internal to core/win32/.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
