// Runs the built `tessellock` as a user would: in a folder of the test's choice, with its own
// environment, detached from any terminal (so that it can ask nothing), or on a pseudo-terminal
// that the test types into.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int code = -1;  // exit status; -1 when it did not exit normally
    std::string out, err;
};

struct RunOptions {
    std::string folder;            // working folder
    std::vector<std::string> env;  // NAME=VALUE entries added to a clean environment
    std::string input;             // standard input
    std::string descriptor3;       // when not empty: readable on descriptor 3
    // When not empty: a program and its arguments that run the program under test (given as
    // their last argument before its own), such as setpriv to another user.
    std::vector<std::string> wrapper;
    std::string outputPath;   // when not empty: standard output goes to this file
    int uid = -1;             // when not negative: the user (and group) the program runs as
    long fileSizeLimit = -1;  // when not negative: RLIMIT_FSIZE in bytes, SIGXFSZ default
};

// Options for a run in `folder` (with a trailing separator) with `password` in the environment
// and the settings file of that folder, so that no run sees another's saved defaults.
RunOptions OptionsIn(const std::string& folder, const std::string& password);

// The path of the program under test.
std::string TessellockPath();

RunResult RunTessellock(const std::vector<std::string>& args, const RunOptions& options);

// The program on a pseudo-terminal: its controlling terminal, standard input, output and error.
class PtySession {
  public:
    PtySession(const std::vector<std::string>& args, const RunOptions& options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Reads until `text` has appeared since the last match; false after `seconds` or at the end
    // of the output.
    bool WaitFor(const std::string& text, double seconds = 20);
    void Send(const std::string& text);
    // Reads the rest of the output and gives the exit status (-1 when it did not exit).
    int Finish(double seconds = 30);
    const std::string& Output() const { return output_; }

  private:
    bool ReadSome(int milliseconds);

    int master_ = -1;
    int pid_ = -1;
    std::string output_;
    size_t matched_ = 0;
};
