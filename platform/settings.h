// Saved settings: the Windows registry on Win32, a per-user settings file on POSIX
// ($XDG_CONFIG_HOME/tessellock/settings.ini, else ~/.config/tessellock/settings.ini, or the file
// that TESSELLOCK_SETTINGS names), which holds the CurrentUser and LocalMachine keys alike; the
// classes root holds nothing there (file types come from file_type.h), so its reads and writes
// fail. Texts and flags are values of different kinds: reading one as the other fails.
#pragma once

#include <string>

enum class SettingsRoot { ClassesRoot, CurrentUser, LocalMachine };

// `name` empty means the key's default value. False when the value cannot be read.
bool ReadStringSetting(SettingsRoot root, const std::string& key, const std::string& name,
                       std::string& value);
// Creates the key when missing.
bool WriteStringSetting(SettingsRoot root, const std::string& key, const std::string& name,
                        const std::string& value);
// A value that is absent (or not a flag) reads as `whenAbsent`.
bool ReadFlagSetting(SettingsRoot root, const std::string& key, const std::string& name,
                     bool whenAbsent = false);
bool WriteFlagSetting(SettingsRoot root, const std::string& key, const std::string& name,
                      bool value);
