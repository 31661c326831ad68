/*
 * Reads the text from the executable's resources; LoadStringA returns 0 when missing.
 */
#include <windows.h>

#include "app/app_strings.h"

bool LoadAppString(unsigned id, char* buffer, int size) {
    return LoadStringA(GetModuleHandleA(nullptr), id, buffer, size) > 0;
}
