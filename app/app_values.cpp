/*
 * Holds the process-wide texts and job settings, and fills the texts and the CRC-32 table once at
 * start-up. InitializeApp has to run before code that shows a caption or computes a CRC through
 * the table.
 */
#include "app/app_values.h"

#include "app/app_strings.h"
#include "archive/format.h"
#include "codecs/crc32.h"

char AppCaption[64];
char AppVersion[32];
char AppNotice[64];
char AppRegKey[1024];

char OpenArchivePath[kPathBuffer];
char TargetArchivePath[kPathBuffer];
char ExtractFolder[kFolderBuffer];
char Password[kPasswordBuffer];
int32_t PkgAttribs = kDefaultPkgAttribs;
bool ArchiveIsOpen = false;
bool AutoClose = false;

bool InitializeApp() {
    LoadAppString(IDS_APP_NOTICE, AppNotice, sizeof(AppNotice));
    LoadAppString(IDS_APP_VERSION, AppVersion, sizeof(AppVersion));
    LoadAppString(IDS_APP_CAPTION, AppCaption, sizeof(AppCaption));
    LoadAppString(IDS_APP_REGKEY, AppRegKey, sizeof(AppRegKey));
    BuildCrc32Table();
    return true;
}

bool UninitializeApp() {
    return true;
}
