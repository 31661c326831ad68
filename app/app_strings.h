// The program's string table (ids 1..4): loaded from the module's resources on Windows, built in
// on POSIX (and where a resource is missing).
#pragma once

inline constexpr unsigned IDS_APP_CAPTION = 1;
inline constexpr unsigned IDS_APP_VERSION = 2;
inline constexpr unsigned IDS_APP_NOTICE = 3;
inline constexpr unsigned IDS_APP_REGKEY = 4;

// The built-in texts, also the source of the resource script's string table.
inline constexpr const char* kAppCaptionText = "Tessellock (Pre-Release)";
inline constexpr const char* kAppVersionText = "1.0.2.6";
inline constexpr const char* kAppNoticeText = "Copyright (c) 2026 The Tessellock developers";
inline constexpr const char* kAppRegKeyText = "Software\\Orvanta\\Tessellock";

// Copies string `id` into `buffer` (size bytes, terminator included); false when it is missing.
bool LoadAppString(unsigned id, char* buffer, int size);
