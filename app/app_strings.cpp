/*
 * Looks a text up in the module's string resources and falls back to the built-in constant of the
 * same id, so a caller gets the same texts either way.
 */
#include <cstring>

#include "app/app_strings.h"

#include "platform/process.h"

bool LoadAppString(unsigned id, char* buffer, int size) {
    // The program's resources on Windows; the same texts built in everywhere else.
    if (LoadStringResource(id, buffer, size))
        return true;
    const char* text = nullptr;
    switch (id) {
        case IDS_APP_CAPTION:
            text = kAppCaptionText;
            break;
        case IDS_APP_VERSION:
            text = kAppVersionText;
            break;
        case IDS_APP_NOTICE:
            text = kAppNoticeText;
            break;
        case IDS_APP_REGKEY:
            text = kAppRegKeyText;
            break;
        default:
            return false;
    }
    if (size <= 0)
        return false;
    strncpy(buffer, text, size_t(size) - 1);
    buffer[size - 1] = '\0';
    return true;
}
