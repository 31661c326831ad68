#include "platform/code_page.h"

// The Windows program stores and reads names in its ANSI code page, as the system hands them.
bool SetArchiveCodePage(const std::string& name) {
    return name.empty();
}

std::string ArchiveCodePageName() {
    return "the ANSI code page";
}

std::string NameToStored(std::string_view native) {
    return std::string(native);
}

std::string NameFromStored(std::string_view stored) {
    return std::string(stored);
}
