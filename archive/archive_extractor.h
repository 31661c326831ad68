// Restoring files from an archive into a folder, all records or the rows selected in a listing,
// with CRC checks, time stamps and the overwrite question. Nothing is ever written outside the
// folder, and an existing file is replaced only once its new content is complete.
#pragma once

#include <cstdint>

class JobReporter;

// `folder` ends with a separator. False only when the archive cannot be opened or its header is
// refused; true otherwise (finished, cancelled, stopped by the user, by damage or by a CRC
// mismatch: messages already shown). With RunState ExtractSelected only the reporter's selected
// rows are restored. Reads OverwriteExisting; writes EncryptAlgo, JobProgress, FileProgress.
bool ExtractPackage(const char* archive, const char* folder, const char* password,
                    int32_t passwordLength, JobReporter& reporter);

// Creates every folder the path names before its last separator; failures are ignored.
void CreateFolderPath(const char* path);
