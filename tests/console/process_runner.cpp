/*
 * Starts the program under test in a forked child and collects what it prints and how it ends.
 * RunTessellock connects the child to pipes, reads both outputs until they close and only then
 * reaps it. PtySession puts it on a pseudo-terminal instead, where WaitFor, Send and Finish carry
 * on a dialogue over one growing output buffer. Both children end in Exec, which sets user, folder
 * and environment before replacing the process. In a session, a positive `pid_` means that the
 * child has still to be reaped.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

// Nothing of the caller's environment passes through except TZ, which keeps local times the same
// in the test and the program.
std::vector<std::string> Environment(const RunOptions& options) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + options.folder, "LC_ALL=C"};
    if (const char* tz = getenv("TZ"))
        env.push_back(std::string("TZ=") + tz);
    for (const std::string& entry : options.env)
        env.push_back(entry);
    return env;
}

[[noreturn]] void Exec(const std::vector<std::string>& args, const RunOptions& options) {
    // The order matters: once setuid has given up root, the groups can no longer be changed. The
    // folder is entered afterwards, with the new user's rights.
    if (options.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(gid_t(options.uid)) != 0 ||
                             setuid(uid_t(options.uid)) != 0))
        _exit(127);
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
        _exit(127);
    std::vector<std::string> env = Environment(options);
    std::vector<char*> argv, envp;
    static std::string program;
    static std::string tessellock;
    tessellock = TessellockPath();
    // With a wrapper the arguments read wrapper, its own arguments, program, `args`; without one,
    // program, `args`. The pointers stay valid because the strings behind them live until execve
    // copies them.
    program = options.wrapper.empty() ? tessellock : options.wrapper[0];
    argv.push_back(program.data());
    for (size_t i = 1; i < options.wrapper.size(); ++i)
        argv.push_back(const_cast<char*>(options.wrapper[i].c_str()));
    if (!options.wrapper.empty())
        argv.push_back(tessellock.data());
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // execve does not search PATH, so a wrapper needs its path. It returns only on failure, and
    // _exit then ends the child without flushing output buffers copied from the parent.
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
}

// A pipe whose read end holds `text` (small enough for the pipe's buffer).
int PipeWith(const std::string& text) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    if (!text.empty() && write(fds[1], text.data(), text.size()) < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    // With the write end closed, the reader meets the end of input after the text, or at once when
    // it is empty.
    close(fds[1]);
    return fds[0];
}

int ExitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string TessellockPath() {
    return TL_TESSELLOCK_PATH;
}

RunResult RunTessellock(const std::vector<std::string>& args, const RunOptions& options) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    const int input = PipeWith(options.input);
    const int extra = options.descriptor3.empty() ? -1 : PipeWith(options.descriptor3);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: nothing can be asked
        dup2(input, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Opened before Exec changes user and folder, so a relative path counts from the test's
        // own folder. The pipe then gets no standard output and `result.out` stays empty.
        if (!options.outputPath.empty()) {
            const int file = open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0)
                _exit(127);
            dup2(file, 1);
            close(file);
        }
        if (options.fileSizeLimit >= 0) {
            const rlimit limit = {rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Comes after the other redirections because it replaces whatever descriptor 3 was,
        // possibly an end of one of these pipes.
        if (extra >= 0)
            dup2(extra, 3);
        for (int fd = 4; fd < 64; ++fd)
            close(fd);
        Exec(args, options);
    }
    // The parent must drop its copies of the write ends, or the pipes would never report their end
    // and the loop below would run into its timeout.
    close(out[1]);
    close(err[1]);
    close(input);
    if (extra >= 0)
        close(extra);
    RunResult result;
    // Both pipes are watched together: reading one to its end first could block forever while the
    // child waits on the other, full one.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, 60000) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            // A closed writer may raise POLLHUP without POLLIN; the read then gives 0 and retires
            // the pipe. poll skips entries whose descriptor is -1.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0)
            close(fd.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.code = ExitStatus(status);
    return result;
}

// Of the options, only the size limit and what Exec uses apply here; `input`, `descriptor3` and
// `outputPath` have no effect, since the terminal serves all three standard streams.
PtySession::PtySession(const std::vector<std::string>& args, const RunOptions& options) {
    winsize size = {};
    size.ws_col = 100;
    size.ws_row = 30;
    const pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
    if (pid == 0) {
        if (options.fileSizeLimit >= 0) {
            const rlimit limit = {rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        Exec(args, options);
    }
    pid_ = pid;
}

PtySession::~PtySession() {
    // The test also guards kill, for which -1 would mean every process it may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
        close(master_);
}

bool PtySession::ReadSome(int milliseconds) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, milliseconds) <= 0)
        return true;  // nothing yet
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    // On Linux, reading the master after the other side has closed fails with an error instead of
    // giving 0, so both count as the end.
    if (n <= 0)
        return false;  // the program has closed the terminal
    output_.append(buffer, size_t(n));
    return true;
}

bool PtySession::WaitFor(const std::string& text, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Searches before reading, since an earlier read may already have brought the text.
        // Starting behind the last match makes a second wait for the same prompt need a second
        // prompt.
        const size_t at = output_.find(text, matched_);
        if (at != std::string::npos) {
            matched_ = at + text.size();
            return true;
        }
        if (std::chrono::steady_clock::now() > end || !ReadSome(50))
            return false;
    }
}

void PtySession::Send(const std::string& text) {
    if (write(master_, text.data(), text.size()) < 0)
        return;
}

int PtySession::Finish(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Keeps reading while it waits, as a child blocked on a full terminal would never exit.
        const bool open = ReadSome(50);
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // Reaped, so the destructor must not signal a number the system may reuse. After a
            // timeout it stays set and the destructor kills the child.
            pid_ = -1;
            for (int i = 0; i < 20 && ReadSome(10); ++i) {
            }
            return ExitStatus(status);
        }
        // Once the terminal is closed ReadSome returns at once, so this pause keeps the loop from
        // spinning until the exit.
        if (!open)
            usleep(20000);
    }
    return -1;
}

RunOptions OptionsIn(const std::string& folder, const std::string& password) {
    RunOptions options;
    options.folder = folder;
    options.env = {"TESSELLOCK_PASSWORD=" + password,
                   "TESSELLOCK_SETTINGS=" + folder + "settings.ini"};
    return options;
}
