#include "ui/win32/build_stamp.h"

// The only place that reads the compiler's date and time, so that every dialog shows the same.
const char* BuildDate() {
    return __DATE__;
}

const char* BuildTime() {
    return __TIME__;
}
