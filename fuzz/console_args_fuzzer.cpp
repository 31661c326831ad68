// The console's command-line parser on any words (the input cut at NUL bytes): nothing it reads
// is split or rewritten, so the archive, each path or name and each folder value is one of the
// words exactly as given, and a usage text quotes no word with the parser's mark left in it.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ui/console/commands.h"

namespace {

bool IsWord(const std::vector<std::string>& words, const std::string& value) {
    return std::find(words.begin(), words.end(), value) != words.end();
}

// A value that may also come from the text after "=" of one word ("--output=x").
bool IsWordOrAttached(const std::vector<std::string>& words, const std::string& value) {
    if (value.empty() || IsWord(words, value))
        return true;
    for (const std::string& word : words) {
        if (word.size() > value.size() &&
            word.compare(word.size() - value.size(), value.size(), value) == 0)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    std::vector<std::string> words = {"tessellock"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    words.push_back(word);
    if (words.size() > 64)
        return 0;

    const ParsedWords parsed = ParseCommandWords(words);
    if (!parsed.parsed) {
        FuzzCheck(parsed.err.find(kLiteralMark) == std::string::npos ||
                      std::count_if(words.begin(), words.end(),
                                    [](const std::string& w) {
                                        return w.find(kLiteralMark) != std::string::npos;
                                    }) > 0,
                  "the parser's mark shown in a usage text");
        return 0;
    }
    const CommandLineValues& values = parsed.values;
    FuzzCheck(IsWord(words, values.archive), "archive rewritten", values.archive);
    for (const std::string& path : values.paths)
        FuzzCheck(IsWord(words, path), "path or name rewritten", path);
    FuzzCheck(IsWordOrAttached(words, values.outputFolder), "output folder rewritten",
              values.outputFolder);
    FuzzCheck(IsWordOrAttached(words, values.passwordFile), "password file rewritten",
              values.passwordFile);
    // Each word that is a value appears among the paths as often as given, at most.
    for (const std::string& path : values.paths) {
        const auto given = std::count(words.begin(), words.end(), path);
        const auto taken = std::count(values.paths.begin(), values.paths.end(), path);
        FuzzCheck(taken <= given, "a path taken more often than given", path);
    }
    return 0;
}
