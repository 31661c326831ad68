/*
 * Small independent helpers over plain character buffers, with the system calls left to the
 * platform layer. Most check their pointers and sizes and answer bad input with false or an empty
 * text. The random routines ask the system's source first and fall back to a clock-fed generator,
 * and the settings routines turn C strings into std::string on the way in and copy text back with
 * its terminator. Nothing here keeps state between calls.
 */
#include "base/kolvex.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/fs.h"
#include "platform/system.h"

namespace {

constexpr char kKeyAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// 62 characters, the terminating NUL left out. 256 % 62 is 8, so the limit below is 248, which is
// four full rounds of the alphabet.
constexpr unsigned kKeyAlphabetSize = sizeof kKeyAlphabet - 1;
// Random bytes at or above this are dropped, so that every character is equally likely.
constexpr unsigned kKeyByteLimit = 256 - 256 % kKeyAlphabetSize;

// Only when the system's random source fails: a key must still be filled.
uint64_t SplitMix64(uint64_t& state) {
    // The state is advanced through the reference, so successive calls give different values.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t ClockNoise() {
    return uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

// Building a std::string from a null pointer is undefined, so null becomes empty here; a null
// value name thus reaches the settings layer as an empty one.
std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

}  // namespace

bool FileAccess(const char* path, int mode) {
    if (!path || mode != 0)
        return false;
    return PathExists(path);
}

bool IsDirectory(const char* path) {
    return path && IsFolder(path);
}

bool GetFlagedValue(const char* argument, int switchLength, int argumentLength, char* buffer,
                    int bufferSize) {
    if (!buffer || bufferSize <= 0)
        return false;
    buffer[0] = '\0';
    if (!argument)
        return true;
    int start = std::max(switchLength, 0);
    // "/Password:secret" with a switch length of 9 has 'd' before the ':', so the ':' is skipped
    // and "secret" remains. With "/P:" as the switch, a further ':' belongs to the value and
    // stays. The bounds tests come first so that neither index leaves the argument.
    if (start > 0 && start < argumentLength && argument[start - 1] != ':' &&
        (argument[start] == ':' || argument[start] == '=')) {
        ++start;
    }
    int available = std::max(argumentLength - start, 0);
    // One byte is kept for the NUL: a buffer of 4 takes "sec" from "secret" and the result is
    // false.
    int copied = std::min(available, bufferSize - 1);
    if (copied > 0)
        std::memcpy(buffer, argument + start, size_t(copied));
    buffer[copied] = '\0';
    return copied == available;
}

uint32_t DateToLong(int year, int month, int day) {
    // 15 March 2024 gives 0x07E8030F. With the year on top, valid dates compare in calendar order.
    return (uint32_t(year) << 16) | ((uint32_t(month) & 0xFF) << 8) | (uint32_t(day) & 0xFF);
}

uint32_t TimeToLong(int hour, int minute, int second) {
    return (uint32_t(hour) << 16) | ((uint32_t(minute) & 0xFF) << 8) | (uint32_t(second) & 0xFF);
}

uint32_t GenerateSeed() {
    uint32_t seed = 0;
    if (SystemRandom(&seed, sizeof seed))
        return seed;
    uint64_t state = ClockNoise();
    return uint32_t(SplitMix64(state));
}

bool GenerateKey(int length, uint32_t seed, int alphabetHint, char* buffer) {
    (void)alphabetHint;
    if (!buffer || length < 0)
        return false;
    unsigned char random[64];
    // Both start at the buffer's size, so the first pass of the loop fills it. A length of 0 never
    // asks for random bytes and gives an empty text and true.
    size_t used = sizeof random, filled = sizeof random;
    bool fromSystem = true;
    uint64_t fallback = 0;
    for (int i = 0; i < length;) {
        if (used == filled) {
            used = 0;
            // One failure switches to the fallback for the rest of the key, and the result stays
            // false even if earlier characters came from the system.
            if (fromSystem && !SystemRandom(random, sizeof random)) {
                fromSystem = false;
                fallback = ClockNoise() ^ (uint64_t(seed) << 32);
            }
            if (!fromSystem) {
                for (size_t k = 0; k < sizeof random; k += 8) {
                    uint64_t v = SplitMix64(fallback);
                    std::memcpy(random + k, &v, 8);
                }
            }
        }
        unsigned r = random[used++];
        // The position does not advance for a dropped byte, so the key still gets its full length.
        if (r >= kKeyByteLimit)
            continue;
        // Adding a seed byte modulo the alphabet keeps the characters uniform.
        unsigned mix = (seed >> (8 * (i % 4))) & 0xFF;
        // The four seed bytes are used in turn, lowest first. A random byte of 100 with a seed
        // byte of 30 gives 38 + 30 = 68, then 6, which is 'G'.
        buffer[i] = kKeyAlphabet[(r % kKeyAlphabetSize + mix) % kKeyAlphabetSize];
        ++i;
    }
    buffer[length] = '\0';
    return fromSystem;
}

const char* FormatInteger(char* buffer, uint64_t number) {
    char digits[24];
    int n = 0;
    // Runs at least once so that 0 gives "0". The largest 64-bit number has 20 digits, which fit
    // the array.
    do {
        digits[n++] = char('0' + number % 10);
        number /= 10;
    } while (number);
    char* out = buffer;
    for (int i = n - 1; i >= 0; --i) {
        *out++ = digits[i];
        // A comma follows when a multiple of three digits is still to come: in 1234567, after the
        // 1 and after the 4.
        if (i > 0 && i % 3 == 0)
            *out++ = ',';
    }
    *out = '\0';
    return buffer;
}

const char* FormatiString(char* buffer, const char* decimal) {
    if (!decimal) {
        buffer[0] = '\0';
        return buffer;
    }
    size_t length = std::strlen(decimal);
    size_t sign = decimal[0] == '-' ? 1 : 0;
    size_t digits = 0;
    while (sign + digits < length && decimal[sign + digits] >= '0' &&
           decimal[sign + digits] <= '9') {
        ++digits;
    }
    // Seven digits take two commas, three take none; "-1234567.50" grows from 11 to 13 characters.
    size_t commas = digits ? (digits - 1) / 3 : 0;
    // Filled from the end, so `buffer` may be `decimal` itself: each byte is read before the
    // write position, which never falls behind the read position, reaches it.
    size_t in = length, out = length + commas;
    buffer[out] = '\0';
    while (in > sign + digits)
        buffer[--out] = decimal[--in];
    // Digits are counted from the right, so the groups start at the last digit before any tail
    // such as ".50".
    for (size_t placed = 0; in > sign; ++placed) {
        if (placed > 0 && placed % 3 == 0)
            buffer[--out] = ',';
        buffer[--out] = decimal[--in];
    }
    if (sign)
        buffer[0] = '-';
    return buffer;
}

std::string IntChar(int64_t number) {
    return std::to_string(number);
}

void ReverseString(char* text, int length) {
    if (text && length > 1)
        std::reverse(text, text + length);
}

bool IsWinNT() {
    return SystemIsWinNT();
}

bool Get_StringRegistryValue(SettingsRoot root, const char* key, const char* valueName,
                             char* buffer, uint32_t& size) {
    std::string value;
    if (!ReadStringSetting(root, Text(key), Text(valueName), value))
        return false;
    uint32_t capacity = size;
    // Set before the fit is tested, so a caller told false can allocate that much and ask again.
    // When the value cannot be read, the size is left as it came.
    size = uint32_t(value.size() + 1);
    if (!buffer || capacity < size) {
        if (buffer && capacity > 0)
            buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return true;
}

bool Set_StringRegistryValue(SettingsRoot root, const char* key, const char* valueName,
                             const char* text) {
    return text && WriteStringSetting(root, Text(key), Text(valueName), text);
}

bool Get_BOOLRegistryValue(SettingsRoot root, const char* key, const char* valueName) {
    return ReadFlagSetting(root, Text(key), Text(valueName), true);
}

bool Set_BOOLRegistryValue(SettingsRoot root, const char* key, const char* valueName, bool flag) {
    return WriteFlagSetting(root, Text(key), Text(valueName), flag);
}
