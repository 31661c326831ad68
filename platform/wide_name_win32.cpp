#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/code_page.h"
#include "platform/wide_name.h"

namespace {

std::wstring WideFromCodePage(UINT codePage, std::string_view text) {
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
    return WideFromCodePage(CP_UTF8, text);
}

std::wstring WideFromAnsi(std::string_view text) {
    return WideFromCodePage(CP_ACP, text);
}

bool HoldsUtf8Sequence(std::string_view text) {
    for (size_t at = 0; at < text.size(); ++at) {
        if (Utf8SequenceAt(text, at) != 0)
            return true;
    }
    return false;
}

std::wstring WideFromName(std::string_view name) {
    std::wstring wide;
    wide.reserve(name.size());
    size_t runStart = 0;  // bytes of the ANSI code page not yet converted
    size_t at = 0;
    while (at < name.size()) {
        const size_t length = Utf8SequenceAt(name, at);
        if (length == 0) {
            ++at;
            continue;
        }
        wide += WideFromCodePage(CP_ACP, name.substr(runStart, at - runStart));
        wide += WideFromCodePage(CP_UTF8, name.substr(at, length));
        at += length;
        runStart = at;
    }
    wide += WideFromCodePage(CP_ACP, name.substr(runStart));
    return wide;
}

bool AnsiFromWide(std::wstring_view wide, std::string& ansi) {
    ansi.clear();
    if (wide.empty())
        return true;
    // No best fit: a look-alike would name another file.
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                           int(wide.size()), nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault)
        return false;
    ansi.assign(size_t(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), ansi.data(),
                        length, nullptr, &usedDefault);
    // Only what reads back as the same characters (a code page may map several to one byte).
    return !usedDefault && WideFromCodePage(CP_ACP, ansi) == wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string text(size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), length, nullptr,
                            nullptr);
    return text;
}

std::string NameFromWide(std::wstring_view wide) {
    std::string ansi;
    if (AnsiFromWide(wide, ansi) && !HoldsUtf8Sequence(ansi))
        return ansi;
    return Utf8FromWide(wide);
}
