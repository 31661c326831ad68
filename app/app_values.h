// Process-wide values of the application: the texts loaded at start-up and the job values the
// command line and the dialogs write before a job starts (the archive's own are in
// archive/job_values.h).
#pragma once

#include <cstdint>

#include "platform/fs.h"

inline constexpr int kPathBuffer = 261;  // 260 characters + terminator
// The extraction folder: 255 characters + terminator on Windows; on POSIX the system's limit
// (PATH_MAX, 4096 with its terminator) is the only one.
inline constexpr int kFolderBuffer = kNativeSeparator == '/' ? 4096 : 256;
inline constexpr int kPasswordBuffer = 1025;  // 1024 characters + terminator

extern char AppCaption[64];
extern char AppVersion[32];
extern char AppNotice[64];
extern char AppRegKey[1024];

extern char OpenArchivePath[kPathBuffer];
extern char TargetArchivePath[kPathBuffer];
extern char ExtractFolder[kFolderBuffer];
extern char Password[kPasswordBuffer];
extern int32_t PkgAttribs;
extern bool ArchiveIsOpen;
extern bool AutoClose;

// Loads the four texts (notice, version, caption, registry key) and builds the CRC-32 table.
bool InitializeApp();
bool UninitializeApp();
