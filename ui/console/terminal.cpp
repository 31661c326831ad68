#include "ui/console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>

#include "app/exit_codes.h"
#include "archive/block_cipher.h"
#include "archive/job_values.h"
#include "platform/abrupt_removal.h"

namespace {

std::atomic<int> interrupts{0};

// The terminal mode a hidden read changed, for a signal that ends the program during the read,
// and the mode it reads in, for job control.
int hiddenFd = -1;
termios hiddenSaved = {};
termios hiddenQuiet = {};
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

// Ctrl-Z at the hidden prompt: the terminal gets its mode back while the program is stopped, and
// the program stops as it would have.
void OnStop(int) {
    const int saved = errno;
    if (hiddenActive.load())
        tcsetattr(hiddenFd, TCSANOW, &hiddenSaved);
    // The default action, raised again: it stops the program (or is discarded, in a process
    // group without a shell to continue it).
    struct sigaction stop = {}, mine = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &mine);
    sigset_t only = {};
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    // Going on.
    sigprocmask(SIG_BLOCK, &only, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    if (hiddenActive.load())
        tcsetattr(hiddenFd, TCSANOW, &hiddenQuiet);
    errno = saved;
}

// Going on (fg, bg, SIGCONT): the shell gave the terminal its own mode back, with echo; the
// hidden read takes its own again before another key is echoed.
void OnContinue(int) {
    const int saved = errno;
    if (hiddenActive.load())
        tcsetattr(hiddenFd, TCSANOW, &hiddenQuiet);
    errno = saved;
}

// Job control's handlers for the time of one hidden read.
class JobControlGuard {
  public:
    JobControlGuard() {
        struct sigaction action = {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = OnStop;
        sigaction(SIGTSTP, &action, &oldStop_);
        action.sa_handler = OnContinue;
        sigaction(SIGCONT, &action, &oldContinue_);
    }
    ~JobControlGuard() {
        sigaction(SIGTSTP, &oldStop_, nullptr);
        sigaction(SIGCONT, &oldContinue_, nullptr);
    }
    JobControlGuard(const JobControlGuard&) = delete;
    JobControlGuard& operator=(const JobControlGuard&) = delete;

  private:
    struct sigaction oldStop_ = {}, oldContinue_ = {};
};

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
    std::optional<JobControlGuard> jobControl;
    if (echoOff) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        hiddenFd = fd_;
        hiddenSaved = saved;
        hiddenQuiet = quiet;
        hiddenActive.store(true);
        jobControl.emplace();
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
        // Inactive first: a SIGCONT now must not take echo away again.
        hiddenActive.store(false);
        tcsetattr(fd_, TCSANOW, &saved);
        jobControl.reset();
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
