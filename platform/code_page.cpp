/*
 * Recognises well-formed UTF-8 by byte ranges alone, without decoding a character. IsUtf8Name
 * steps over ASCII bytes itself and asks Utf8SequenceAt for the length of each longer sequence,
 * giving up at the first 0.
 */
#include "platform/code_page.h"

// Unicode's table of well-formed sequences.
size_t Utf8SequenceAt(std::string_view text, size_t at) {
    // Past the end this yields 0, which lies in no tail range, so a sequence cut off by the end of
    // the text is refused.
    auto byte = [&](size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    auto tail = [&](size_t i, unsigned low, unsigned high) {
        return byte(i) >= low && byte(i) <= high;
    };
    const unsigned lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF)
        return tail(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // The narrower ranges keep out overlong forms after E0 and surrogates after ED: ED A0 80
        // would be U+D800 and gives 0.
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return tail(1, low, high) && tail(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return tail(1, low, high) && tail(2, 0x80, 0xBF) && tail(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

bool IsUtf8Name(std::string_view bytes) {
    bool high = false;
    for (size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const size_t length = Utf8SequenceAt(bytes, at);
        if (length == 0)
            return false;
        high = true;
        at += length;
    }
    return high;
}
