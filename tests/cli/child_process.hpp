// Runs the built binary in a child process, as a user would or set up for one failure: the
// argument vector as chosen (argument 0 included); standard output on a pipe, on /dev/full,
// on a file or closed; standard input from /dev/null or fed from a generator; limits and
// environment set in the child before exec. Standard output and standard error are captured
// whole.
//
// A cross build for another Linux runs the binary under its emulator (TRELQUIN_EMULATOR,
// qemu-user, which takes argument 0 with -0). On Windows the child is started with CreateProcess:
// no full device, limits, environment or fed input there, and the tests that need them are skipped.
#pragma once

#if defined(_WIN32)
#include "windows_child.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace child {

// The emulator the binary runs under, "" for none.
inline constexpr const char* emulator = TRELQUIN_EMULATOR;
inline constexpr bool emulated = *emulator != '\0';

#if defined(_WIN32)
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

enum class output_to { pipe, dev_full, closed, file, pipe_without_reader };

struct child_setup {
    std::optional<std::string> argv0;  // argument 0; the binary's path when not given
    std::vector<std::string> args;     // after argument 0
    output_to out = output_to::pipe;
    std::string out_file;             // for output_to::file
    std::uint64_t address_space = 0;  // RLIMIT_AS in bytes; 0: unchanged
    std::uint64_t file_size = 0;      // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored; 0: unchanged
    std::vector<std::string> env;  // NAME=value entries added to (or replacing in) the environment
    // Standard input: /dev/null, or the chunks this returns until it returns an empty one.
    std::function<std::string()> feed;
};

struct child_result {
    std::string out;
    std::string err;
    bool exited = false;
    int status = -1;  // exit status when exited
    int signal = 0;   // the signal that ended it otherwise

    std::string how() const {
#if defined(_WIN32)
        return "exit status " + std::to_string(status);
#else
        return exited ? "exit status " + std::to_string(status)
                      : std::string("killed by ") + strsignal(signal);
#endif
    }
};

#if defined(_WIN32)

inline child_result run_child(const char* binary, const child_setup& setup) {
    if (setup.out == output_to::dev_full || setup.address_space != 0 || setup.file_size != 0 ||
        !setup.env.empty() || setup.feed)
        throw std::logic_error("not to be had on Windows");
    std::vector<std::string> argv{setup.argv0.value_or(binary)};
    argv.insert(argv.end(), setup.args.begin(), setup.args.end());
    windows_child::output_to out = windows_child::output_to::pipe;
    if (setup.out == output_to::closed) out = windows_child::output_to::closed;
    if (setup.out == output_to::file) out = windows_child::output_to::file;
    if (setup.out == output_to::pipe_without_reader)
        out = windows_child::output_to::pipe_without_reader;
    windows_child::result c = windows_child::run(binary, argv, out, setup.out_file);
    child_result r;
    r.out = std::move(c.out);
    r.err = std::move(c.err);
    r.exited = true;
    r.status = static_cast<int>(c.exit_code);
    return r;
}

#else

inline void set_nonblocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

inline child_result run_child(const char* binary, const child_setup& setup) {
    // Everything the child needs is built before the fork. Under an emulator, the emulator
    // runs the binary.
    std::vector<std::string> arg_text{setup.argv0.value_or(binary)};
    if (emulated) arg_text = {emulator, "-0", arg_text[0], binary};
    const char* program = emulated ? emulator : binary;
    arg_text.insert(arg_text.end(), setup.args.begin(), setup.args.end());
    std::vector<char*> argv;
    for (std::string& a : arg_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& add : setup.env)
            if (entry.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0)
                replaced = true;
        if (!replaced) env_text.push_back(entry);
    }
    env_text.insert(env_text.end(), setup.env.begin(), setup.env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // A child that stops reading its input must not take this process down with SIGPIPE.
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved);
    struct restore_sigpipe {
        struct sigaction action;
        ~restore_sigpipe() { sigaction(SIGPIPE, &action, nullptr); }
    } restore{saved};

    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(in_pipe) != 0)
        throw std::runtime_error("pipe failed");
    int out_fd = -1;
    if (setup.out == output_to::dev_full) out_fd = open("/dev/full", O_WRONLY);
    if (setup.out == output_to::file)
        out_fd = open(setup.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if ((setup.out == output_to::dev_full || setup.out == output_to::file) && out_fd < 0)
        throw std::runtime_error("cannot open the output");
    int in_fd = setup.feed ? in_pipe[0] : open("/dev/null", O_RDONLY);
    // A pipe without reader has none before the child starts: its first write fails,
    // however the two processes are scheduled.
    if (setup.out == output_to::pipe_without_reader) {
        close(out_pipe[0]);
        out_pipe[0] = -1;
    }

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        signal(SIGPIPE, SIG_DFL);
        dup2(in_fd, 0);
        dup2(err_pipe[1], 2);
        switch (setup.out) {
            case output_to::pipe:
            case output_to::pipe_without_reader:
                dup2(out_pipe[1], 1);
                break;
            case output_to::dev_full:
            case output_to::file:
                dup2(out_fd, 1);
                break;
            case output_to::closed:
                close(1);
                break;
        }
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1],
                       in_fd, out_fd})
            if (fd > 2) close(fd);
        if (setup.file_size != 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {static_cast<rlim_t>(setup.file_size),
                                   static_cast<rlim_t>(setup.file_size)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (setup.address_space != 0) {
            struct rlimit limit = {static_cast<rlim_t>(setup.address_space),
                                   static_cast<rlim_t>(setup.address_space)};
            setrlimit(RLIMIT_AS, &limit);
        }
        execve(program, argv.data(), envp.data());
        const char message[] = "test: cannot run the binary\n";
        [[maybe_unused]] const ssize_t ignored = write(2, message, sizeof message - 1);
        _exit(127);
    }

    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    if (in_fd != in_pipe[0]) close(in_fd);
    if (out_fd >= 0) close(out_fd);
    // Feeds standard input and drains both outputs until all three are done. A child that
    // stops reading early (it failed) ends the feeding.
    int feed_fd = in_pipe[1];
    if (setup.feed) {
        set_nonblocking(feed_fd);
    } else {
        close(feed_fd);
        feed_fd = -1;
    }
    std::string pending;
    std::size_t pending_at = 0;
    child_result result;
    int out_read = out_pipe[0], err_read = err_pipe[0];
    char buffer[65536];
    while (out_read >= 0 || err_read >= 0 || feed_fd >= 0) {
        struct pollfd fds[3];
        int n = 0;
        if (out_read >= 0) fds[n++] = {out_read, POLLIN, 0};
        if (err_read >= 0) fds[n++] = {err_read, POLLIN, 0};
        if (feed_fd >= 0) fds[n++] = {feed_fd, POLLOUT, 0};
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            int fd = fds[i].fd;
            if (fd == feed_fd) {
                if (fds[i].revents & (POLLERR | POLLHUP)) {
                    close(feed_fd);
                    feed_fd = -1;
                    continue;
                }
                if (pending_at == pending.size()) {
                    pending = setup.feed();
                    pending_at = 0;
                    if (pending.empty()) {
                        close(feed_fd);
                        feed_fd = -1;
                        continue;
                    }
                }
                ssize_t w =
                    write(feed_fd, pending.data() + pending_at, pending.size() - pending_at);
                if (w > 0) pending_at += static_cast<std::size_t>(w);
                if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    close(feed_fd);
                    feed_fd = -1;
                }
                continue;
            }
            ssize_t r = read(fd, buffer, sizeof buffer);
            if (r > 0) {
                (fd == out_read ? result.out : result.err)
                    .append(buffer, static_cast<std::size_t>(r));
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                close(fd);
                (fd == out_read ? out_read : err_read) = -1;
            }
        }
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

#endif

}  // namespace child
