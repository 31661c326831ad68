/*
 * Produces test and benchmark inputs: three byte generators driven by one 64-bit mixing step, hex
 * conversion both ways, and a reader for known-answer files. Each generator seeds a local state
 * from its argument, so the same length and seed repeat the same bytes. ReadKnownAnswers splits
 * lines into name=value words and turns the values into bytes through FromHex.
 */
#include "test_data.h"

#include <fstream>
#include <sstream>

namespace {
// Adds a fixed odd step to the caller's state and returns a scrambled copy (SplitMix64). The
// arithmetic relies on unsigned wrap-around modulo 2^64.
uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

std::vector<uint8_t> RandomBytes(size_t length, uint64_t seed) {
    std::vector<uint8_t> out(length);
    uint64_t state = seed;
    // One draw fills eight bytes, lowest first. The inner bound cuts the last draw: for length 10
    // the second one gives two bytes.
    for (size_t i = 0; i < length; i += 8) {
        uint64_t v = SplitMix(state);
        for (size_t k = 0; k < 8 && i + k < length; ++k)
            out[i + k] = uint8_t(v >> (8 * k));
    }
    return out;
}

std::vector<uint8_t> TextBytes(size_t length, uint64_t seed) {
    static const char* const kWords[] = {
        "the",     "archive", "block", "of",     "and",    "file",   "to",       "a",
        "in",      "is",      "data",  "with",   "for",    "cipher", "password", "folder",
        "stored",  "name",    "size",  "each",   "record", "header", "that",     "compress",
        "extract", "list",    "time",  "window", "buffer", "key",    "bytes",    "on"};
    std::vector<uint8_t> out;
    // The loop stops only after a whole word and its separator, at most 9 bytes, so it can
    // overshoot by 8; the final resize trims that.
    out.reserve(length + 16);
    uint64_t state = seed;
    while (out.size() < length) {
        uint64_t v = SplitMix(state);
        const char* w = kWords[v % 32];
        while (*w)
            out.push_back(uint8_t(*w++));
        int p = int((v >> 8) % 16);
        out.push_back(p == 0 ? '.' : p == 1 ? ',' : p == 2 ? '\n' : ' ');
    }
    out.resize(length);
    return out;
}

std::vector<uint8_t> BinaryBytes(size_t length, uint64_t seed) {
    std::vector<uint8_t> out;
    out.reserve(length + 16);
    uint64_t state = seed;
    while (out.size() < length) {
        uint64_t v = SplitMix(state);
        // The lowest two bits choose the kind and higher bits fill it. Case 0 gives a value from 0
        // to 1023 in four bytes, case 2 a run of 2 to 13 zeros.
        switch (v % 4) {
            case 0:  // a small little-endian integer
                for (int k = 0; k < 4; ++k)
                    out.push_back(k == 0 ? uint8_t(v >> 8) : k == 1 ? uint8_t((v >> 16) & 3) : 0);
                break;
            case 1:  // an opcode-like byte pair from a small set
                out.push_back(uint8_t(0x40 + (v >> 8) % 16));
                out.push_back(uint8_t(0x89 + (v >> 12) % 4));
                break;
            case 2:  // a run of zeros
                out.insert(out.end(), 2 + (v >> 8) % 12, 0);
                break;
            default:  // noise
                for (int k = 0; k < 3; ++k)
                    out.push_back(uint8_t(v >> (16 + 8 * k)));
        }
    }
    out.resize(length);
    return out;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    // An odd last digit is dropped: "abc" gives the single byte 0xab. A pair such as "zz" makes
    // std::stoul throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const uint8_t* data, size_t length) {
    static const char* const kDigits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < length; ++i) {
        s += kDigits[data[i] >> 4];
        s += kDigits[data[i] & 15];
    }
    return s;
}

std::string SourcePath(const std::string& relative) {
    return std::string(TL_SOURCE_DIR) + "/" + relative;
}

std::vector<KnownAnswer> ReadKnownAnswers(const std::string& path) {
    std::vector<KnownAnswer> out;
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before comments and blank lines are skipped, so ka.line is the line's real place
        // in the file.
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string word;
        KnownAnswer ka;
        ka.line = number;
        while (words >> word) {
            auto eq = word.find('=');
            if (eq == std::string::npos)
                continue;
            std::string name = word.substr(0, eq), value = word.substr(eq + 1);
            if (name == "key")
                ka.key = FromHex(value);
            if (name == "plain")
                ka.plain = FromHex(value);
            if (name == "cipher")
                ka.cipher = FromHex(value);
        }
        // Only a line with plain bytes becomes a record; key and cipher may stay empty.
        if (!ka.plain.empty())
            out.push_back(ka);
    }
    return out;
}
