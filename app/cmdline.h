// Splitting the process command line into words and reading the switches into a command request.
#pragma once

#include <string>

class CmdLine {
  public:
    CmdLine() = default;
    ~CmdLine() { Destroy(); }
    CmdLine(const CmdLine&) = delete;
    CmdLine& operator=(const CmdLine&) = delete;

    // Split of the process's own command line (Windows); on POSIX the entry fills the words
    // from the argument vector with SetWords.
    bool Parse();
    // One blank separates words; double quotes group blanks into a word and are dropped.
    // Counting mode only accumulates Count and the longest length.
    bool Split(const char* text, int* longest, bool countingOnly);
    // Words given already split (the POSIX argument vector).
    bool SetWords(int count, const char* const* words);
    bool Destroy();

    char** Args = nullptr;
    int Count = 0;
    int* Lengths = nullptr;
};

enum class RequestJob { MainWindowOnly, ListArchive, ExtractArchive, PackFolder, PackFile };

struct CommandRequest {
    RequestJob Job = RequestJob::MainWindowOnly;
    std::string Source;
    // "/Silent" was given: a scripted run that must ask nothing.
    bool Silent = false;
    // "/CompressLevel:" was given (its value is in CompressLevel).
    bool CompressLevelGiven = false;
    // Set when a switch's value does not fit its buffer: the run must stop with this message.
    std::string Error;
};

// Matches the switches of every word in their fixed order, writes the settings they carry
// (CompressLevel, OpenArchivePath, TargetArchivePath, ExtractFolder, Password, AutoClose) and
// chooses the job.
CommandRequest InterpretCommandLine(const CmdLine& cmd);

// True when `word` is a switch InterpretCommandLine reads, matched as it matches them (the word
// begins with the switch's name, without regard to case), and holds no other '/' before its
// value: "/Encrypt" and "/Source:/tmp/x" are switches, "/tmp/a.tlk" and "/Newer/a.tlk" are paths.
bool IsSwitchWord(const char* word);
