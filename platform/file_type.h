// What the system registers for a file name extension: Windows' classes root, or on POSIX the
// freedesktop shared MIME database under /usr/share/mime when present.
#pragma once

#include <string>

struct FileTypeLookup {
    std::string description;  // "Text Document", "plain text document", ...
    // Where the type's icon is: the raw "DefaultIcon" text on Windows ("file,index"), an icon
    // name or file on POSIX; may be empty.
    std::string defaultIcon;
};

// `extension` includes its dot (".txt"). False when nothing is registered for it.
bool LookupFileType(const std::string& extension, FileTypeLookup& out);
