// The list of files to pack, as paths relative to a root folder ("\a.jpg", "\2006\a.jpg"), and
// the folder walk that fills it.
#pragma once

#include <cstdint>
#include <string>

class JobReporter;

struct FilePackage {
    char** Items = nullptr;  // each entry its own zero-filled allocation, owned by the list
    uint32_t Count = 0;
};

class FilePack {
  public:
    // Empty list with room for 10 entries; false when memory cannot be had.
    bool Initialize(FilePackage& package);
    // Appends relative folder (folder[rootLength..folderLength)) + "\" + fileName; `scratch`
    // receives the relative folder (260 bytes). Grows by 10 entries when full.
    bool AddFile(const char* folder, int rootLength, char* scratch, int folderLength,
                 const char* fileName, FilePackage& package);
    // Adds every file of `folder` (and below it when `recurse`), depth first, relative to the
    // first rootLength characters. Folders are shown on `status` while walked. False on memory
    // exhaustion or when the run state asks for cancellation.
    bool IndexDirectory(const char* folder, int rootLength, bool recurse, JobReporter* status,
                        FilePackage& package);
    bool Index(const char* root, bool recurse, JobReporter* status, FilePackage& package);
    void Destroy(FilePackage& package);

    int Capacity = 0;
};

// Copies source[start..end) into destination, terminates it, returns the count (0 when
// start >= end).
int CopyRange(const char* source, char* destination, int end, int start);

// The text as the status line shows it: at most 60 characters, cut at a backslash when one lies
// within the last 60.
std::string ShortenStatusText(const std::string& text);
// Shows the shortened text on the reporter's status line (nothing when there is none).
void SetStatusText(JobReporter* window, const std::string& text);
