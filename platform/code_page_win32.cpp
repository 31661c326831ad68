#include "platform/code_page.h"
#include "platform/wide_name.h"

// The Windows program stores and reads names with its ANSI code page by the same rule as
// everywhere; its own spelling of a name (platform/wide_name.h) differs only where ANSI bytes
// hold a UTF-8 sequence or a path joins both kinds.
bool SetArchiveCodePage(const std::string& name) {
    return name.empty();
}

std::string ArchiveCodePageName() {
    return "the ANSI code page";
}

std::string NameToStored(std::string_view native) {
    // ANSI bytes with no UTF-8 sequence in them (the usual case) are stored as they are.
    if (!HoldsUtf8Sequence(native))
        return std::string(native);
    const std::wstring wide = WideFromName(native);
    std::string ansi;
    if (AnsiFromWide(wide, ansi) && !IsUtf8Name(ansi))
        return ansi;
    return Utf8FromWide(wide);
}

std::string NameFromStored(std::string_view stored) {
    if (IsUtf8Name(stored))
        return NameFromWide(WideFromUtf8(stored));
    if (!HoldsUtf8Sequence(stored))
        return std::string(stored);
    // ANSI bytes that hold a UTF-8 sequence ("Ã©é"): spelt in UTF-8, so that no path reads
    // that sequence as UTF-8.
    return Utf8FromWide(WideFromAnsi(stored));
}
