// What a folder's entry is, told by its status: the shared rule of the POSIX folder listings.
#pragma once

#include "platform/fs.h"

// Sets the kind of the entry `name` of the folder open at `folder` (a link is taken as what it
// points to, a folder reached through one marked as such, with its id) and whether it is a link;
// a folder also gets its id. False when the entry is gone.
bool EntryKindAt(int folder, const char* name, WalkEntry& item);
