// The terminal the console talks to: questions and hidden password input go through the
// controlling terminal (/dev/tty), so that standard input and output stay free for scripts and
// listings; progress and messages go to standard error.
#pragma once

#include <string>

// Set by the SIGINT handler (with RunState); reads cut short by it give up.
bool InterruptRequested();
// Installs the handler of Ctrl-C, SIGTERM and SIGHUP: the first requests cancellation, the
// second ends the process at once with the cancel status, after removing what the job was
// writing (the temporary archive, the extraction's temporary files) and giving the terminal its
// echo back.
void InstallInterruptHandler();

bool StandardErrorIsTerminal();
// Columns of the terminal on standard error; 80 when unknown.
int TerminalColumns();

// The controlling terminal, when there is one.
class Terminal {
  public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Available() const { return fd_ >= 0; }
    void Write(const std::string& text);
    // Shows `prompt` and reads one line without its line end; `hidden` turns echo off while
    // typing, and keeps it off across Ctrl-Z and fg (the stopped program leaves the terminal
    // as it found it). False at end of input, on Ctrl-C or when there is no terminal.
    bool ReadLine(const std::string& prompt, std::string& line, bool hidden);

  private:
    int fd_ = -1;
};

// Overwrites a string's bytes before it is released.
void WipeString(std::string& text);
