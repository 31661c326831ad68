#include "app/cmdline.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "app/app_values.h"
#include "archive/block_cipher.h"
#include "archive/job_values.h"
#include "base/kolvex.h"
#include "platform/process.h"

bool CmdLine::Parse() {
    // POSIX hands the program its words already split and unquoted: the entry calls SetWords.
    const char* text = ProcessCommandLine();
    return text ? Split(text, nullptr, false) : false;
}

bool CmdLine::Split(const char* text, int* longest, bool countingOnly) {
    char* scratch = nullptr;
    size_t scratchSize = 0;
    if (!countingOnly) {
        // The old words are freed before text is read, so text must not point into them. This also
        // sets Count to 0, which the counting pass relies on because it only adds to it.
        Destroy();
        int longestWord = 0;
        // The same loop runs in counting mode, so both passes agree on where words end. For a "b
        // c" it finds 2 words with a longest length of 3, which gives 3 slots in Args (the last
        // stays null) and 4 bytes of scratch.
        Split(text, &longestWord, true);
        const int words = Count;
        Args = static_cast<char**>(calloc(size_t(words) + 1, sizeof(char*)));
        Lengths = static_cast<int*>(calloc(size_t(words) + 1, sizeof(int)));
        scratchSize = size_t(longestWord) + 1;
        scratch = static_cast<char*>(calloc(scratchSize, 1));
        // The storing pass uses Count as the index of the next word, so it starts again from 0.
        Count = 0;
        if (!Args || !Lengths || !scratch) {
            free(scratch);
            Destroy();
            return false;
        }
    }
    bool quoted = false;
    int length = 0;
    // Ends the current word in either mode: counting keeps the longest length, storing copies the
    // scratch into a block of its own. The zeroed extra byte from calloc is the terminator, so
    // memcpy leaves it out.
    auto finishWord = [&] {
        if (countingOnly) {
            if (longest && length > *longest)
                *longest = length;
        } else {
            scratch[length] = '\0';
            Lengths[Count] = length;
            Args[Count] = static_cast<char*>(calloc(size_t(length) + 1, 1));
            if (Args[Count])
                memcpy(Args[Count], scratch, size_t(length));
        }
        ++Count;
        length = 0;
    };
    const char* p = text ? text : "";
    while (*p) {
        const char c = *p;
        // A quote only switches the state and is not stored, so it may stand in the middle of a
        // word: "my dir"\a becomes the single word my dir\a.
        if (c == '"') {
            quoted = !quoted;
            ++p;
        } else if (c == ' ' && !quoted) {
            finishWord();
            // A run of blanks counts as one separator; without this loop each further blank would
            // produce an empty word.
            while (*p == ' ')
                ++p;
        } else {
            if (!countingOnly)
                scratch[length] = c;
            ++length;
            ++p;
        }
    }
    // The last word has no blank after it to finish it. The length test keeps blanks at the end of
    // the text from adding an empty word.
    if (length > 0)
        finishWord();
    // The scratch, like the words, may have held a password.
    if (scratch)
        WipeBytes(scratch, scratchSize);
    free(scratch);
    return true;
}

bool CmdLine::SetWords(int count, const char* const* words) {
    // The old words go first, so the given words must not be this object's own Args.
    Destroy();
    Args = static_cast<char**>(calloc(size_t(count) + 1, sizeof(char*)));
    Lengths = static_cast<int*>(calloc(size_t(count) + 1, sizeof(int)));
    if (!Args || !Lengths) {
        Destroy();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const size_t length = strlen(words[i]);
        Args[i] = static_cast<char*>(calloc(length + 1, 1));
        if (!Args[i]) {
            // Count is still 0 during the loop. Setting it to i lets Destroy wipe and free exactly
            // the words copied so far.
            Count = i;
            Destroy();
            return false;
        }
        memcpy(Args[i], words[i], length);
        Lengths[i] = int(length);
    }
    // Set last, so that Count covers only words that were fully copied.
    Count = count;
    return true;
}

// Wipes and frees the words, then returns to the empty state. Because the pointers and Count are
// cleared, it can be called again, as the destructor does after an explicit call.
bool CmdLine::Destroy() {
    if (Args) {
        for (int i = 0; i < Count; ++i) {
            if (Args[i])
                WipeBytes(Args[i], strlen(Args[i]));  // the /Password word
            free(Args[i]);
        }
    }
    free(Args);
    free(Lengths);
    Args = nullptr;
    Lengths = nullptr;
    Count = 0;
    return true;
}

namespace {

// The word begins with the switch name, compared without regard to case; it may go on after it.
bool Matches(const char* word, const char* name) {
    for (; *name; ++word, ++name) {
        // A word shorter than the name stops here, since its terminator differs from the name's
        // character, so nothing is read past its end. The casts are needed because tolower is
        // undefined for negative char values.
        if (tolower(static_cast<unsigned char>(*word)) !=
            tolower(static_cast<unsigned char>(*name))) {
            return false;
        }
    }
    return true;
}

// Copies a switch's value into `out`; false (with the request's error set) when it does not fit.
bool ReadValue(const CmdLine& cmd, int i, const char* name, int bufferSize, char* out,
               CommandRequest& request) {
    const int nameLength = int(strlen(name));
    if (!GetFlagedValue(cmd.Args[i], nameLength, cmd.Lengths[i], out, bufferSize)) {
        // bufferSize includes the terminator, so the message names one less: 260 characters for
        // /Source:.
        request.Error = std::string("The value of ") + name + " is too long (at most " +
                        std::to_string(bufferSize - 1) + " characters).";
        return false;
    }
    return true;
}

// Copies at most size - 1 characters and always terminates, so longer text is cut without notice.
// The size must be at least 1.
void CopyText(char* destination, int size, const char* source) {
    const size_t length = strnlen(source, size_t(size) - 1);
    memcpy(destination, source, length);
    destination[length] = '\0';
}

}  // namespace

bool IsSwitchWord(const char* word) {
    static constexpr const char* kSwitchNames[] = {
        "/CompressLevel:", "/New",  "/Source:", "/Target:",  "/Encrypt",
        "/Decrypt",        "/View", "/Silent",  "/Password", "/AutoClose",
    };
    if (word[0] != '/')
        return false;
    for (const char* p = word + 1; *p && *p != ':' && *p != '='; ++p) {
        if (*p == '/')
            return false;
    }
    for (const char* name : kSwitchNames) {
        if (Matches(word, name))
            return true;
    }
    return false;
}

CommandRequest InterpretCommandLine(const CmdLine& cmd) {
    CommandRequest request;
    // A lone word is the program's own name, so the default request, the main window alone,
    // stands.
    if (cmd.Count <= 1)
        return request;

    bool encrypt = false, decrypt = false, view = false;
    bool targetFitsFolder = true;
    char value[kPasswordBuffer];
    // The value buffer may hold the password.
    struct Wipe {
        char* bytes;
        // Runs on every way out, including the early returns after an error or /New.
        ~Wipe() { WipeBytes(bytes, kPasswordBuffer); }
    } wipe{value};
    for (int i = 0; i < cmd.Count; ++i) {
        const char* word = cmd.Args[i];
        // The tests are separate ifs, not a chain, and a word only has to begin with a switch
        // name. Words that match none are ignored, and a repeated switch overwrites the earlier
        // value.
        if (Matches(word, "/CompressLevel:")) {
            if (!ReadValue(cmd, i, "/CompressLevel:", 255, value, request))
                return request;
            // The switch counts from 1 and the setting from 0: /CompressLevel:6 stores 5.
            CompressLevel = atoi(value) - 1;
            request.CompressLevelGiven = true;
        }
        if (Matches(word, "/New")) {
            // Ends the reading at once and overrides the job switches seen before it, but settings
            // already written by earlier words stay.
            request.Job = RequestJob::MainWindowOnly;
            return request;
        }
        if (Matches(word, "/Source:")) {
            if (!ReadValue(cmd, i, "/Source:", kPathBuffer, value, request))
                return request;
            request.Source = value;
            CopyText(OpenArchivePath, kPathBuffer, value);
        }
        if (Matches(word, "/Target:")) {
            if (!ReadValue(cmd, i, "/Target:", kPathBuffer, value, request))
                return request;
            // One value serves both uses, since the job may not be known yet. A value of 256 to
            // 260 characters fits the archive path but is cut in ExtractFolder; the flag remembers
            // that, and it becomes an error only if the job is an extraction.
            CopyText(TargetArchivePath, kPathBuffer, value);
            CopyText(ExtractFolder, kFolderBuffer, value);
            targetFitsFolder = strlen(value) < size_t(kFolderBuffer);
        }
        if (Matches(word, "/Encrypt"))
            encrypt = true;
        if (Matches(word, "/Decrypt"))
            decrypt = true;
        if (Matches(word, "/View"))
            view = true;
        if (Matches(word, "/Silent"))
            request.Silent = true;
        if (Matches(word, "/Password")) {
            if (!ReadValue(cmd, i, "/Password", kPasswordBuffer, value, request))
                return request;
            CopyText(Password, kPasswordBuffer, value);
        }
        if (Matches(word, "/AutoClose"))
            AutoClose = true;
    }

    // /View wins over both other switches, and /Decrypt wins over /Encrypt. With none of the three
    // the archive is listed, so a word such as /Source: alone leads to a listing.
    if ((!encrypt && !decrypt) || view) {
        request.Job = RequestJob::ListArchive;
    } else if (decrypt) {
        request.Job = RequestJob::ExtractArchive;
        // The extraction folder holds fewer characters than an archive path.
        if (!targetFitsFolder) {
            request.Error = "The value of /Target: is too long for an extraction folder (at most " +
                            std::to_string(kFolderBuffer - 1) + " characters).";
        }
    } else if (IsDirectory(request.Source.c_str())) {
        request.Job = RequestJob::PackFolder;
    } else {
        request.Job = RequestJob::PackFile;
    }
    return request;
}
