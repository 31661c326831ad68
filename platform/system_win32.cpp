#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// after windows.h
#include <bcrypt.h>

#include "platform/system.h"

#include <cstdio>

#ifndef STATUS_SUCCESS
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#endif

UtcTime CurrentUtcTime() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    UtcTime out;
    out.year = st.wYear;
    out.month = st.wMonth;
    out.day = st.wDay;
    out.hour = st.wHour;
    out.minute = st.wMinute;
    out.second = st.wSecond;
    return out;
}

void SleepMilliseconds(uint32_t milliseconds) {
    Sleep(milliseconds);
}

bool SystemRandom(void* buffer, size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        ULONG chunk = length > 0x40000000 ? 0x40000000 : ULONG(length);
        if (BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) !=
            STATUS_SUCCESS) {
            return false;
        }
        out += chunk;
        length -= chunk;
    }
    return true;
}

// Every Windows this program runs on (BCryptGenRandom needs Vista or later) is of the NT family;
// asking GetVersionEx would only meet its compatibility shims.
bool SystemIsWinNT() {
    return true;
}

// As Explorer of old showed times: the current offset from UTC, not the one in force at that date.
bool FileTimeToLocal(uint64_t fileTime, LocalTimeParts& out) {
    FILETIME utc = {DWORD(fileTime), DWORD(fileTime >> 32)};
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st))
        return false;
    out.year = st.wYear;
    out.month = st.wMonth;
    out.day = st.wDay;
    out.hour = st.wHour;
    out.minute = st.wMinute;
    out.second = st.wSecond;
    return true;
}

std::string TimeOfDayText(const LocalTimeParts& local) {
    SYSTEMTIME time = {};
    time.wYear = WORD(local.year);
    time.wMonth = WORD(local.month);
    time.wDay = WORD(local.day);
    time.wHour = WORD(local.hour);
    time.wMinute = WORD(local.minute);
    time.wSecond = WORD(local.second);
    char text[80] = {};
    if (GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, text, sizeof(text)) > 0)
        return text;
    char plain[16];
    snprintf(plain, sizeof(plain), "%02d:%02d", local.hour % 100, local.minute % 100);
    return plain;
}

uint32_t UsableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 0;
    uint32_t count = 0;
    for (; process != 0; process &= process - 1)
        ++count;
    return count;
}

int LastSystemError() {
    return int(GetLastError());
}

std::string SystemErrorText(int code) {
    if (code == 0)
        return std::string();
    char buffer[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, DWORD(code), 0, buffer, sizeof buffer, nullptr);
    // The system's text ends in a period and a line break.
    while (length > 0 &&
           (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == '.'))
        --length;
    return std::string(buffer, length);
}
