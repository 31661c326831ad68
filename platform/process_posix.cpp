/*
 * Reports no command line and no string resources, leaving `buffer` untouched.
 */
#include "platform/process.h"

const char* ProcessCommandLine() {
    return nullptr;
}

bool LoadStringResource(unsigned /*id*/, char* /*buffer*/, int /*size*/) {
    return false;
}
