// The two command styles of the `tessellock` program: the slash switches of the Windows program
// (`tessellock /Encrypt /Source:... /Target:... /Password:...`) and the conventional commands
// (`tessellock create ARCHIVE PATH...`, add, list, extract, test).
#pragma once

#include <string>
#include <vector>

// Runs the program on its argument vector and gives its exit status (ExitCode).
int RunConsole(int argc, char** argv);

enum class Command { Create, Add, List, Extract, Test };

// What the command line gives, as the parser fills it in.
struct NewArchiveFlags {
    std::string cipher = "rijndael";
    std::string level = "very-low";
    bool noCrc = false, noTimes = false, noPaths = false, noAttributes = false;
    bool cipherGiven = false;  // --cipher was given (add refuses one the archive does not use)
};

struct CommandLineValues {
    bool quiet = false;
    int threads = 0;
    std::string codePage, passwordFile;
    int passwordFd = -1;
    std::string archive;
    std::vector<std::string> paths;  // to pack, or the names to extract
    NewArchiveFlags newFlags;
    bool overwrite = false, skipExisting = false, json = false, verbose = false;
    bool toStdout = false, longListing = false, followLinks = false;
    bool privateModes = false;  // extract --private
    std::string outputFolder;
};

// The conventional commands' words, the program's name first, parsed as the run parses them and
// nothing run: `parsed` with the values and the command, or the texts the run would end with
// (help on `out` with `helpShown`, a usage error on `err`). Every word means itself: a path
// "[a,b]" or "[]" is that name, never a list.
struct ParsedWords {
    bool parsed = false;
    bool helpShown = false;
    Command command = Command::List;
    CommandLineValues values;
    std::string out, err;
};
ParsedWords ParseCommandWords(std::vector<std::string> words);

// The parser reads a value "[a,b]" of a many-valued argument as the two values "a" and "b" (and
// "[]" as none). Before the parse each word after the first that starts with '[' or with the
// mark gets the mark in front, which no list syntax knows; the values lose it after.
inline constexpr char kLiteralMark = '\x01';
void MarkLiteralWords(std::vector<std::string>& words);
void UnmarkLiteral(std::string& text);
