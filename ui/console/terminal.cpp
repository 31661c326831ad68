#include "ui/console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "app/exit_codes.h"
#include "archive/block_cipher.h"
#include "archive/job_values.h"
#include "platform/abrupt_removal.h"

namespace {

std::atomic<int> interrupts{0};

// The terminal mode a hidden read changed, for a signal that ends the program during the read.
int hiddenFd = -1;
termios hiddenSaved = {};
std::atomic<bool> hiddenActive{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read inside a signal handler");

void OnInterrupt(int) {
    // Only lock-free atomics and async-signal-safe calls: this runs inside a signal handler.
    if (interrupts.fetch_add(1) >= 1) {
        RemoveRegisteredFiles();
        if (hiddenActive.load())
            tcsetattr(hiddenFd, TCSANOW, &hiddenSaved);
        _exit(int(ExitCode::Cancelled));
    }
    RunState.store(CancelRequested);
}

}  // namespace

bool InterruptRequested() {
    return interrupts.load() > 0;
}

void InstallInterruptHandler() {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a prompt waiting for input must give up
    // Ending the session or being asked to stop cancels as Ctrl-C does.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

int TerminalColumns() {
    winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20)
        return size.ws_col;
    return 80;
}

Terminal::Terminal() {
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

Terminal::~Terminal() {
    if (fd_ >= 0)
        close(fd_);
}

void Terminal::Write(const std::string& text) {
    size_t done = 0;
    while (fd_ >= 0 && done < text.size()) {
        const ssize_t n = write(fd_, text.data() + done, text.size() - done);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            done += size_t(n);
    }
}

bool Terminal::ReadLine(const std::string& prompt, std::string& line, bool hidden) {
    line.clear();
    line.reserve(1100);  // a password never moves to a larger buffer, leaving a copy behind
    if (fd_ < 0 || InterruptRequested())
        return false;
    // Echo goes off before the prompt shows, so that nothing typed after it is echoed; typed-
    // ahead input is kept (a script on a pseudo-terminal may answer at once).
    termios saved = {};
    const bool echoOff = hidden && tcgetattr(fd_, &saved) == 0;
    if (echoOff) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        hiddenFd = fd_;
        hiddenSaved = saved;
        hiddenActive.store(true);
        tcsetattr(fd_, TCSANOW, &quiet);
    }
    Write(prompt);
    bool complete = false;
    for (;;) {
        // A Ctrl-C that lands just before a blocking read would not interrupt it: wait in short
        // steps and look at the flag between them.
        if (InterruptRequested())
            break;
        pollfd ready = {fd_, POLLIN, 0};
        const int polled = poll(&ready, 1, 100);
        if (polled == 0 || (polled < 0 && errno == EINTR))
            continue;
        if (polled < 0)
            break;
        char c = 0;
        const ssize_t n = read(fd_, &c, 1);
        if (n == 1) {
            if (c == '\n') {
                complete = true;
                break;
            }
            line.push_back(c);
            continue;
        }
        if (n < 0 && errno == EINTR && !InterruptRequested())
            continue;
        break;  // end of input, Ctrl-C or an error
    }
    if (echoOff) {
        tcsetattr(fd_, TCSANOW, &saved);
        hiddenActive.store(false);
        if (!complete)
            Write("\n");
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (!complete)
        WipeString(line);
    return complete;
}

void WipeString(std::string& text) {
    if (!text.empty())
        WipeBytes(text.data(), text.size());
    text.clear();
}
