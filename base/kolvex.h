// Our helper layer: the small routines every part of the program calls for file tests, switch
// values, date packing, random key text, number formatting and saved settings. Texts are 8-bit;
// flags are true when non-zero. The window operations live with the Windows user interface.
#pragma once

#include <cstdint>
#include <string>

#include "platform/settings.h"

// Mode 0: true when the path exists. Other modes are not offered and give false.
bool FileAccess(const char* path, int mode);
// True for an existing folder.
bool IsDirectory(const char* path);

// The characters of `argument` after its first `switchLength` characters, NUL-terminated in
// `buffer` (bufferSize bytes, terminator included). One ':' or '=' directly after a switch name
// that does not itself end in ':' is dropped, so "/Password:secret" gives "secret". Returns
// false when the value had to be cut to fit (the cut text is still stored).
bool GetFlagedValue(const char* argument, int switchLength, int argumentLength, char* buffer,
                    int bufferSize);

// Packed date and time; nothing unpacks them. Date: year << 16 | month << 8 | day;
// time: hour << 16 | minute << 8 | second.
uint32_t DateToLong(int year, int month, int day);
uint32_t TimeToLong(int hour, int minute, int second);

// A fresh random seed from the system's random source.
uint32_t GenerateSeed();
// `length` random characters from an alphabet of letters and digits, then a NUL, into `buffer`
// (length + 1 bytes). The system's random source supplies them; the seed only mixes in.
// `alphabetHint` is accepted for compatibility and ignored. False when the system's random source
// failed: the buffer is then filled from a clock-seeded generator (still a key, not a secret one).
bool GenerateKey(int length, uint32_t seed, int alphabetHint, char* buffer);

// Decimal, digits grouped by threes with commas ("1,234,567"); `buffer` holds 64 bytes.
const char* FormatInteger(char* buffer, uint64_t number);
// The same grouping applied to a decimal text (an optional leading '-' kept); what follows the
// digits is copied unchanged. `buffer` holds strlen(decimal) * 4 / 3 + 2 bytes and may be
// `decimal` itself.
const char* FormatiString(char* buffer, const char* decimal);
std::string IntChar(int64_t number);
// Reverses the first `length` characters in place.
void ReverseString(char* text, int length);
bool IsWinNT();

// Saved settings (registry on Windows, a per-user file on POSIX). `valueName` null or empty means
// the key's default value. `size` is the buffer's size in, the stored length out: the value's
// bytes with their terminator, also when they did not fit, which gives false.
bool Get_StringRegistryValue(SettingsRoot root, const char* key, const char* valueName,
                             char* buffer, uint32_t& size);
bool Set_StringRegistryValue(SettingsRoot root, const char* key, const char* valueName,
                             const char* text);
// An absent value gives true: a first run keeps everything (times, attributes mark, CRCs, paths)
// until the user turns an option off.
bool Get_BOOLRegistryValue(SettingsRoot root, const char* key, const char* valueName);
bool Set_BOOLRegistryValue(SettingsRoot root, const char* key, const char* valueName, bool flag);
