/*
 * Classifies one folder entry with a status call that does not follow links, plus a second,
 * following call when the name is a link.
 */
#include "platform/entry_kind_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

bool EntryKindAt(int folder, const char* name, WalkEntry& item) {
    struct stat st;
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        // Taken as what it points to, except that a folder stays marked as reached by a link.
        if (fstatat(folder, name, &st, 0) != 0)
            item.kind = EntryKind::Dangling;
        else if (S_ISDIR(st.st_mode))
            item.kind = EntryKind::FolderLink;
        else
            item.kind = S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Special;
        item.link = true;
    } else if (S_ISDIR(st.st_mode)) {
        item.kind = EntryKind::Folder;
    } else {
        item.kind = S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Special;
    }
    // For a link, st now describes the target, so a FolderLink carries the same id as the folder
    // itself reached directly.
    if (item.kind == EntryKind::Folder || item.kind == EntryKind::FolderLink)
        item.id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return true;
}
