// Saved settings: the Windows registry on Win32, a per-user settings file on POSIX.
#pragma once

#include <string>

enum class SettingsRoot { ClassesRoot, CurrentUser, LocalMachine };

// `name` empty means the key's default value. False when the value cannot be read.
bool ReadStringSetting(SettingsRoot root, const std::string& key, const std::string& name,
                       std::string& value);
// Creates the key when missing.
bool WriteStringSetting(SettingsRoot root, const std::string& key, const std::string& name,
                        const std::string& value);
// An absent value reads as false.
bool ReadFlagSetting(SettingsRoot root, const std::string& key, const std::string& name);
bool WriteFlagSetting(SettingsRoot root, const std::string& key, const std::string& name,
                      bool value);
