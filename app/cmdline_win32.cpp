/*
 * Hands the process's raw command line to Split, which separates and unquotes it.
 */
#include <windows.h>

#include "app/cmdline.h"

bool CmdLine::Parse() {
    return Split(GetCommandLineA(), nullptr, false);
}
