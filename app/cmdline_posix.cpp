#include "app/cmdline.h"

// POSIX hands the program its words already split and unquoted: the entry calls SetWords.
bool CmdLine::Parse() {
    return false;
}
