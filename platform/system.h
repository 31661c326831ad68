// Clock, sleep, randomness and system identification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct UtcTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

UtcTime CurrentUtcTime();
void SleepMilliseconds(uint32_t milliseconds);
// Bytes from the system's cryptographic random source; false when it is unavailable.
bool SystemRandom(void* buffer, size_t length);
// The processors this process may run on (its affinity mask, so a run under taskset or a
// container's CPU set counts only those); 0 when the system does not tell.
uint32_t UsableProcessors();
// True on an NT-family Windows; false elsewhere.
bool SystemIsWinNT();
// Converts a stored FILETIME to local time text parts; false when it cannot be converted.
struct LocalTimeParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
bool FileTimeToLocal(uint64_t fileTime, LocalTimeParts& out);
// The hour and minute of `local` in the user's time format without seconds: Windows asks the
// user's locale ("2:52 AM" with h:mm:ss tt); elsewhere it is "02:52" on a 24-hour clock.
std::string TimeOfDayText(const LocalTimeParts& local);

// The error of the calling thread's last failed system call (errno; Windows GetLastError).
int LastSystemError();
// The system's own words for an error code of LastSystemError or File::LastError ("Permission
// denied"), for messages; "" for 0.
std::string SystemErrorText(int code);
