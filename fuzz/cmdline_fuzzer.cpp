// The command-line splitter and interpreter on any text: the words are the text without quotes,
// cut at unquoted blanks, and every value the switches copy stays terminated inside its buffer.
#include <cstring>
#include <string>

#include "app/app_values.h"
#include "app/cmdline.h"
#include "archive/job_values.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a NUL below

    // One object only counts and the other stores the words; both must arrive at the same number
    // of words from the same text.
    CmdLine counting;
    int longest = 0;
    FuzzCheck(counting.Split(text.c_str(), &longest, true), "counting split");
    const int counted = counting.Count;

    CmdLine cmd;
    FuzzCheck(cmd.Split(text.c_str(), nullptr, false), "filling split");
    FuzzCheck(cmd.Count == counted, "filling and counting disagree on the word count");

    // The length comes from strlen and not from size, because Split sees the text only up to its
    // first NUL: the five bytes "ab\0cd" count as 2.
    const size_t textLength = std::strlen(text.c_str());
    size_t letters = 0, quotes = 0;
    for (size_t i = 0; i < textLength; ++i)
        quotes += text[i] == '"';
    int longestSeen = 0;
    for (int i = 0; i < cmd.Count; ++i) {
        FuzzCheck(cmd.Args[i] != nullptr, "missing word");
        const size_t length = std::strlen(cmd.Args[i]);
        FuzzCheck(int(length) == cmd.Lengths[i], "word length");
        FuzzCheck(std::strchr(cmd.Args[i], '"') == nullptr, "quote kept in a word");
        longestSeen = std::max(longestSeen, cmd.Lengths[i]);
        letters += length;
    }
    FuzzCheck(longestSeen == longest, "longest word");
    // Unquoted blanks belong to neither sum, hence "at most" and not "equal": the text a "b c" has
    // 7 characters, of which 4 are letters of words (the quoted blank included) and 2 are quotes.
    FuzzCheck(letters + quotes <= textLength, "words hold more than the text");

    const CommandRequest request = InterpretCommandLine(cmd);
    FuzzCheck(request.Source.size() < size_t(kPathBuffer), "source longer than its buffer");
    // memchr is bounded by the array's size, so a missing terminator is reported without reading
    // past the buffer, which strlen would do.
    FuzzCheck(std::memchr(OpenArchivePath, 0, sizeof OpenArchivePath) != nullptr,
              "OpenArchivePath");
    FuzzCheck(std::memchr(TargetArchivePath, 0, sizeof TargetArchivePath) != nullptr,
              "TargetArchivePath");
    FuzzCheck(std::memchr(ExtractFolder, 0, sizeof ExtractFolder) != nullptr, "ExtractFolder");
    FuzzCheck(std::memchr(Password, 0, sizeof Password) != nullptr, "Password");
    // A count of 1 means that nothing follows the first word.
    if (cmd.Count == 1)
        FuzzCheck(request.Job == RequestJob::MainWindowOnly, "no argument is the main window");
    return 0;
}
