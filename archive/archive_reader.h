// Listing an archive: the header and every record's fields, as rows of ten columns with the
// type's description and image, and the totals.
#pragma once

#include <cstdint>
#include <string>

class JobReporter;

// True when the whole archive was listed or the user cancelled; false after a failure, already
// reported. Writes EncryptAlgo and JobProgress.
bool ListPackage(const char* archive, const char* password, int32_t passwordLength,
                 JobReporter& reporter);

// The registered description and icon of an extension (with its dot): the icon file and index
// parsed from the type's DefaultIcon text. False when the type is not registered.
bool GetFileTypeIcon(const std::string& extension, std::string& iconFile, int& iconIndex,
                     std::string& description);

// The icon file and index of a DefaultIcon text ("file,index", "file", "file,-152").
void ParseDefaultIcon(const std::string& defaultIcon, std::string& iconFile, int& iconIndex);
