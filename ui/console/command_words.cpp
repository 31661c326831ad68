/*
 * Recognises the command words and answers a word that is none of them. The answer joins the
 * nearest candidate, found by edit distance or as a completion of the word, with a list built from
 * a table of summaries.
 */
#include "ui/console/command_words.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

struct CommandLine {
    const char* word;
    const char* summary;
};

// Holds the same words as kCommandWords, in the same order, but nothing ties the two: a new
// command must be entered in both.
constexpr CommandLine kSummaries[] = {
    {"create", "pack files and folders into a new archive"},
    {"add", "add files and folders to an archive (created when missing)"},
    {"list", "list an archive's files (also: tessellock ARCHIVE)"},
    {"extract", "restore all or some files from an archive"},
    {"test", "decode every file and check every CRC, writing nothing"},
    {"help", "show the help of the program or of one command"},
};

// ASCII only and independent of the locale; other bytes pass unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Edits between two words, a swap of neighbours counting as one (optimal string alignment).
size_t EditDistance(std::string_view a, std::string_view b) {
    const size_t n = a.size(), m = b.size();
    // d[i][j] is the number of edits between the first i letters of a and the first j of b,
    // ignoring case. "lits" and "list" are 1 apart through the swap below, not 2.
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
                Lower(a[i - 2]) == Lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

}  // namespace

// Case counts here, unlike in the search for the nearest word: "LIST" is no command but gets
// "list" suggested.
bool IsCommandWord(std::string_view word) {
    for (const char* command : kCommandWords) {
        if (word == command)
            return true;
    }
    return false;
}

std::string NearestWord(std::string_view word, const std::vector<std::string>& candidates) {
    // A long word far from every candidate is no typing slip: "a.tlk" is not "add".
    const size_t limit = word.size() <= 3 ? 1 : 2;
    std::string best;
    // One above the limit, so only a distance within it can win; otherwise the result stays empty.
    size_t bestDistance = limit + 1;
    for (const std::string& command : candidates) {
        const std::string_view candidate = command;
        size_t distance = EditDistance(word, candidate);
        // One letter is too little to complete: "a" is two edits from "add", over its limit of 1,
        // and finds nothing.
        if (word.size() >= 2 && candidate.size() > word.size() &&
            EditDistance(word, candidate.substr(0, word.size())) == 0)
            distance = 0;  // "ext" for "extract"
        // On a tie the earlier candidate stays: "lest" is one edit from both "list" and "test" and
        // gives "list".
        if (distance < bestDistance) {
            bestDistance = distance;
            best = command;
        }
    }
    return best;
}

std::string NearestCommand(std::string_view word) {
    return NearestWord(
        word, std::vector<std::string>(std::begin(kCommandWords), std::end(kCommandWords)));
}

std::string CommandListText() {
    std::string text = "Commands:\n";
    for (const CommandLine& line : kSummaries) {
        std::string word = line.word;
        // Pads to a column of 10; a longer word would be cut.
        word.resize(10, ' ');
        text += "  " + word + line.summary + "\n";
    }
    return text;
}

std::string UnknownCommandText(std::string_view word) {
    std::string text = "tessellock: unknown command '" + std::string(word) + "'";
    const std::string nearest = NearestCommand(word);
    if (!nearest.empty())
        text += " (did you mean '" + nearest + "'?)";
    else if (word.find_first_of("./") != std::string_view::npos)
        text += " (and no file of that name)";
    return text + "\n" + CommandListText() +
           "Run 'tessellock help COMMAND' for a command's options.\n";
}
