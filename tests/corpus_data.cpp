#include "corpus_data.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t bound) { return uint32_t(Next() % bound); }
    // Uniform in (0, 1].
    double Unit() { return (double(Next() >> 11) + 1) / 9007199254740992.0; }

  private:
    uint64_t state_;
};

std::vector<std::string> Words(Rng& rng) {
    std::vector<std::string> words(4000);
    for (std::string& w : words) {
        for (uint32_t k = 0, length = 2 + rng.Below(9); k < length; ++k)
            w += char('a' + rng.Below(26));
    }
    return words;
}

std::string Sentence(Rng& rng, const std::vector<std::string>& words) {
    std::string line;
    for (uint32_t k = 0, count = 4 + rng.Below(11); k < count; ++k)
        line += (k ? " " : "") + words[rng.Below(uint32_t(words.size()))];
    return line + ".\n";
}

std::vector<std::string> CodeLines(Rng& rng, const std::vector<std::string>& words) {
    static const char* const kKeywords[] = {"if",    "for",    "return", "while",  "int",
                                            "const", "static", "void",   "struct", "else"};
    const auto word = [&] { return words[rng.Below(uint32_t(words.size()))]; };
    std::vector<std::string> lines(3000);
    for (std::string& line : lines) {
        line = std::string(4 * rng.Below(4), ' ') + kKeywords[rng.Below(10)] + " " + word() + "_" +
               word() + " = " + word() + "(" + std::to_string(rng.Below(1000)) + ");\n";
    }
    return lines;
}

std::vector<uint8_t> Cut(const std::string& text, size_t length) {
    return std::vector<uint8_t>(text.begin(), text.begin() + std::ptrdiff_t(length));
}

}  // namespace

std::vector<uint8_t> ProseBytes(size_t length, uint64_t seed) {
    Rng rng(seed);
    const std::vector<std::string> words = Words(rng);
    std::string out;
    while (out.size() < length)
        out += Sentence(rng, words);
    return Cut(out, length);
}

std::vector<uint8_t> LogBytes(size_t length, uint64_t seed) {
    Rng rng(seed);
    const std::vector<std::string> words = Words(rng);
    std::string out;
    char stamp[64];
    while (out.size() < length) {
        std::snprintf(stamp, sizeof stamp, "2006-12-%02u 12:%02u:%02u host%u ", 1 + rng.Below(31),
                      rng.Below(60), rng.Below(60), 1 + rng.Below(9));
        out += stamp + Sentence(rng, words);
    }
    return Cut(out, length);
}

std::vector<uint8_t> CodeBytes(size_t length, uint64_t seed) {
    Rng rng(seed);
    const std::vector<std::string> lines = CodeLines(rng, Words(rng));
    std::string out;
    while (out.size() < length)
        out += lines[rng.Below(uint32_t(lines.size()))];
    return Cut(out, length);
}

std::vector<std::vector<uint8_t>> SmallFileBytes(size_t count, uint64_t seed) {
    Rng rng(seed);
    const std::vector<std::string> words = Words(rng);
    const std::vector<std::string> lines = CodeLines(rng, words);
    std::vector<std::vector<uint8_t>> files;
    for (size_t i = 0; i < count; ++i) {
        // A normal variate from two uniform ones (Box-Muller) for the log-normal size.
        const double normal =
            std::sqrt(-2 * std::log(rng.Unit())) * std::cos(6.283185307179586 * rng.Unit());
        const size_t size = size_t(std::exp(8.6 + normal)) % 60000 + 1;
        std::string text;
        while (text.size() < size)
            text += i % 3 ? lines[rng.Below(uint32_t(lines.size()))] : Sentence(rng, words);
        files.push_back(Cut(text, size));
    }
    return files;
}
