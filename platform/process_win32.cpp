/*
 * Returns the system's ANSI command line and loads strings from the executable's own module.
 */
#include "platform/process.h"

#include <windows.h>

const char* ProcessCommandLine() {
    return GetCommandLineA();
}

bool LoadStringResource(unsigned id, char* buffer, int size) {
    return LoadStringA(GetModuleHandleA(nullptr), id, buffer, size) > 0;
}
