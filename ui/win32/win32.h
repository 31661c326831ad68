// The Windows headers as the user interface includes them. windows.h defines EncryptFile as a
// macro, which would rename the run state of the same name.
#pragma once

#include <windows.h>

#include <commctrl.h>

#undef EncryptFile
