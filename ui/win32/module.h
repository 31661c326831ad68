// The module whose resources the user interface loads (the program's own executable; the test
// executables carry the same resources).
#pragma once

#include "ui/win32/win32.h"

HINSTANCE AppModule();
void SetAppModule(HINSTANCE module);

// Registers the common control classes the templates use (once per process).
void InitCommonControlsOnce();
