// Writing archives: a new one from a folder tree or a prepared list, or records appended to an
// existing one. Runs on a job's worker thread; reports through a JobReporter.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

class JobReporter;
class VeltraCipher;

inline constexpr int32_t PKG_MODE_APPEND = 0x1;
inline constexpr int32_t PKG_MODE_FILELIST = 0x2;

struct MkPkgParam {
    const char* sSource = nullptr;    // folder to pack, or the folder the listed entries are in
    const char* sTarget = nullptr;    // the archive
    const char* sPassword = nullptr;  // zero-terminated
    int32_t iPasswordLength = 0;      // bytes, without terminator
    int32_t iPkgAttribs = 0;          // replaced by the stored flags when appending
    int32_t iMode = 0;                // PKG_MODE_APPEND | PKG_MODE_FILELIST
};

// True when every file was written, and when the run state asked for cancellation (the caller
// tells them apart by RunState); false after a failure, already reported. With
// PKG_MODE_FILELIST it takes over PendingFiles and frees its entries. Reads EncryptAlgo and
// CompressLevel; writes JobProgress, FileProgress and, when appending, EncryptAlgo.
bool MakePackage(MkPkgParam& job, JobReporter& reporter);

// Writes "\" + the last folder name of `path` into `out`; empty and false for a drive root or a
// path shorter than two characters.
bool GetLastFolderName(const char* path, std::string& out);
