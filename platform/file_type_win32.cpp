// File types from HKEY_CLASSES_ROOT: ".ext" names a class, the class names the description and
// holds "DefaultIcon". The registry caches its own keys, so nothing is kept here.
#include "platform/file_type.h"
#include "platform/settings.h"

bool LookupFileType(const std::string& extension, FileTypeLookup& out) {
    if (extension.size() < 2 || extension[0] != '.')
        return false;
    std::string typeClass, description, icon;
    if (!ReadStringSetting(SettingsRoot::ClassesRoot, extension, "", typeClass) ||
        typeClass.empty() ||
        !ReadStringSetting(SettingsRoot::ClassesRoot, typeClass, "", description)) {
        return false;
    }
    if (!ReadStringSetting(SettingsRoot::ClassesRoot, typeClass + "\\DefaultIcon", "", icon)) {
        icon.clear();
    }
    out.description = description;
    out.defaultIcon = icon;
    return true;
}
