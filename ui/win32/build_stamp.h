// When the program was built: one date and time, shown by every About box.
#pragma once

// "May 22 2006" and "15:12:11".
const char* BuildDate();
const char* BuildTime();
