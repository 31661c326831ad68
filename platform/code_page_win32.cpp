#include "platform/code_page.h"

// The Windows program stores and reads names in its ANSI code page, as the system hands them.
bool SetArchiveCodePage(const std::string& name) {
    return name.empty();
}

std::string ArchiveCodePageName() {
    return "the ANSI code page";
}

bool NameToStored(std::string_view native, std::string& stored) {
    stored.assign(native);
    return true;
}

std::string NameFromStored(std::string_view stored) {
    return std::string(stored);
}
