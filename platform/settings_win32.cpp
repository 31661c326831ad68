// Settings in the registry. Texts are REG_SZ; flags are REG_DWORD 0 or 1. A flag reads as true
// from a non-zero REG_DWORD or from a REG_BINARY with any non-zero byte (a one-byte flag or a
// four-byte BOOL, as other writers store them); anything else reads as false.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <vector>

#include "platform/settings.h"

namespace {

HKEY RootKey(SettingsRoot root) {
    switch (root) {
        case SettingsRoot::ClassesRoot:
            return HKEY_CLASSES_ROOT;
        case SettingsRoot::CurrentUser:
            return HKEY_CURRENT_USER;
        case SettingsRoot::LocalMachine:
            break;
    }
    return HKEY_LOCAL_MACHINE;
}

const char* ValueName(const std::string& name) {
    return name.empty() ? nullptr : name.c_str();
}

// The value's type and bytes; false when the key or value cannot be read.
bool Query(SettingsRoot root, const std::string& key, const std::string& name, DWORD& type,
           std::vector<BYTE>& data) {
    HKEY h;
    if (RegOpenKeyExA(RootKey(root), key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) {
        return false;
    }
    LONG rc = ERROR_MORE_DATA;
    // The value can grow between the two calls; ask again with the new size.
    for (int attempt = 0; rc == ERROR_MORE_DATA && attempt < 4; ++attempt) {
        DWORD size = 0;
        rc = RegQueryValueExA(h, ValueName(name), nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS)
            break;
        data.assign(size, 0);
        rc = RegQueryValueExA(h, ValueName(name), nullptr, &type, data.data(), &size);
        if (rc == ERROR_SUCCESS)
            data.resize(size);
    }
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

bool Store(SettingsRoot root, const std::string& key, const std::string& name, DWORD type,
           const BYTE* data, DWORD size) {
    HKEY h;
    if (RegCreateKeyExA(RootKey(root), key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &h, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    LONG rc = RegSetValueExA(h, ValueName(name), 0, type, data, size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

}  // namespace

bool ReadStringSetting(SettingsRoot root, const std::string& key, const std::string& name,
                       std::string& value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Query(root, key, name, type, data))
        return false;
    // Environment references in a REG_EXPAND_SZ stay as written: readers take the raw text.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    // A stored string need not end in a terminator, or may end in several.
    size_t length = data.size();
    while (length > 0 && data[length - 1] == 0)
        --length;
    value.assign(reinterpret_cast<const char*>(data.data()), length);
    return true;
}

bool WriteStringSetting(SettingsRoot root, const std::string& key, const std::string& name,
                        const std::string& value) {
    return Store(root, key, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD(value.size() + 1));
}

bool ReadFlagSetting(SettingsRoot root, const std::string& key, const std::string& name,
                     bool whenAbsent) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Query(root, key, name, type, data) || (type != REG_DWORD && type != REG_BINARY)) {
        return whenAbsent;
    }
    for (BYTE b : data) {
        if (b != 0)
            return true;
    }
    return false;
}

bool WriteFlagSetting(SettingsRoot root, const std::string& key, const std::string& name,
                      bool value) {
    DWORD flag = value ? 1 : 0;
    return Store(root, key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&flag), sizeof flag);
}
