#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <mutex>

#include "platform/code_page.h"

namespace {

// One pair of converters at a time; iconv_t is not safe to share between threads, hence the lock.
struct Converters {
    std::mutex mutex;
    bool raw = false;     // utf-8: bytes kept
    bool forced = false;  // chosen: every stored name reads in it, none by the UTF-8 test
    std::string name = "Windows-1252";
    // The value iconv_open returns on failure, used here to mean that there is no converter.
    iconv_t toStored = reinterpret_cast<iconv_t>(-1);
    iconv_t fromStored = reinterpret_cast<iconv_t>(-1);
};

Converters& State() {
    static Converters* state = [] {
        auto* s = new Converters;  // kept for the life of the process
        s->toStored = iconv_open("CP1252", "UTF-8");
        s->fromStored = iconv_open("UTF-8", "CP1252");
        return s;
    }();
    return *state;
}

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Two bytes are enough for the callers' range, which ends at 0xFF: 0x81 becomes C2 81.
void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += char(code);
    } else {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    }
}

// Runs `cd` over `in`; stops at the first byte it cannot convert, leaving `at` there.
bool Convert(iconv_t cd, std::string_view in, size_t& at, std::string& out) {
    // Puts the converter back in its initial state, as an earlier call may have stopped in the
    // middle of a name.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[1024];
    while (at < in.size()) {
        char* source = const_cast<char*>(in.data() + at);
        size_t left = in.size() - at;
        char* target = buffer;
        size_t room = sizeof buffer;
        const size_t done = iconv(cd, &source, &left, &target, &room);
        out.append(buffer, size_t(target - buffer));
        // iconv counts `left` down even when it fails, so this is the first byte not converted: 10
        // bytes with 4 left give 6. The output made before the failure has already been kept.
        at = in.size() - left;
        // E2BIG only means that the buffer is full, and the loop goes on with it emptied. An
        // invalid or cut-off sequence ends the conversion.
        if (done == size_t(-1) && errno != E2BIG)
            return false;
    }
    // Flushes any shift state (none for these code pages, but cheap).
    char* target = buffer;
    size_t room = sizeof buffer;
    iconv(cd, nullptr, nullptr, &target, &room);
    out.append(buffer, size_t(target - buffer));
    return true;
}

}  // namespace

bool SetArchiveCodePage(const std::string& name) {
    std::string lower;
    for (char c : name)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    Converters& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (lower == "utf-8" || lower == "utf8" || lower == "65001") {
        state.raw = true;
        state.forced = true;
        state.name = "UTF-8";
        return true;
    }
    // Empty: Windows-1252 again, and each name read by the UTF-8 test.
    const bool fallback = lower.empty();
    if (fallback)
        lower = "1252";
    if (lower.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::string iconvName = "CP" + lower;
    iconv_t to = iconv_open(iconvName.c_str(), "UTF-8");
    iconv_t from = iconv_open("UTF-8", iconvName.c_str());
    if (to == reinterpret_cast<iconv_t>(-1) || from == reinterpret_cast<iconv_t>(-1)) {
        if (to != reinterpret_cast<iconv_t>(-1))
            iconv_close(to);
        if (from != reinterpret_cast<iconv_t>(-1))
            iconv_close(from);
        return false;
    }
    if (state.toStored != reinterpret_cast<iconv_t>(-1))
        iconv_close(state.toStored);
    if (state.fromStored != reinterpret_cast<iconv_t>(-1))
        iconv_close(state.fromStored);
    state.toStored = to;
    state.fromStored = from;
    state.raw = false;
    state.forced = !fallback;
    state.name = "Windows-" + lower;
    return true;
}

std::string ArchiveCodePageName() {
    Converters& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.name;
}

namespace {

// The name in the code page, state's lock held.
std::string FromCodePage(Converters& state, std::string_view stored) {
    if (state.fromStored == reinterpret_cast<iconv_t>(-1))
        return std::string(stored);
    std::string out;
    size_t at = 0;
    while (!Convert(state.fromStored, stored, at, out)) {
        // A byte the code page leaves undefined: the character of that number, as Windows reads it.
        AppendUtf8(out, static_cast<unsigned char>(stored[at]));
        ++at;
    }
    return out;
}

}  // namespace

std::string NameToStored(std::string_view native) {
    if (IsAscii(native))
        return std::string(native);
    Converters& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.raw || state.toStored == reinterpret_cast<iconv_t>(-1))
        return std::string(native);
    // The code page's bytes only when they read back as this very name, by the reading rule.
    std::string encoded;
    size_t at = 0;
    if (Convert(state.toStored, native, at, encoded) && !IsUtf8Name(encoded) &&
        FromCodePage(state, encoded) == native)
        return encoded;
    // UTF-8 (a name that is no UTF-8 at all keeps its bytes: the file is kept, its name reads
    // back in the code page).
    return std::string(native);
}

std::string NameFromStored(std::string_view stored) {
    if (IsAscii(stored))
        return std::string(stored);
    Converters& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.raw || (!state.forced && IsUtf8Name(stored)))
        return std::string(stored);
    return FromCodePage(state, stored);
}
