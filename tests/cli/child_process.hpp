// The one harness that starts the built binary, as a user would or set up for one failure:
// the argument vector as chosen (argument 0 included); standard output on a pipe, on
// /dev/full, on a file or closed, or read only up to a count of bytes; standard input from
// /dev/null or fed from a generator; limits and environment set in the child before exec; a
// time limit after which the child is killed. Standard output and standard error are
// captured whole, and the child's CPU time is measured. Many children may run side by side
// from threads of one test: every descriptor is made close-on-exec, so that none leaks into
// a child started meanwhile by another thread.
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
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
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

// nonblocking_pipe: a pipe whose write end's file description is O_NONBLOCK, as some
// runtimes hand their children; with `read_output_after_ms`, read only from then on.
enum class output_to { pipe, dev_full, closed, file, pipe_without_reader, nonblocking_pipe };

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
    // output_to::pipe: once this many bytes have come, stop reading and close the pipe; -1: never.
    long long close_output_after = -1;
    int time_limit_seconds = 0;    // the child is killed after this long; 0: no limit
    int read_output_after_ms = 0;  // neither output is read before this long; 0: at once
};

// Feeds these bytes, whole, once.
inline std::function<std::string()> feed_once(std::string bytes) {
    return [bytes = std::move(bytes), done = false]() mutable {
        if (done) return std::string();
        done = true;
        return bytes;
    };
}

struct child_result {
    std::string out;
    std::string err;
    bool exited = false;
    int status = -1;         // exit status when exited
    int signal = 0;          // the signal that ended it otherwise
    bool timed_out = false;  // killed at the time limit
    double cpu_seconds = 0;  // user and system time of the child (not measured on Windows)

    std::string how() const {
        if (timed_out) return "killed at the time limit";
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
        !setup.env.empty() || setup.feed || setup.close_output_after >= 0 ||
        setup.time_limit_seconds != 0 || setup.out == output_to::nonblocking_pipe ||
        setup.read_output_after_ms != 0)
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

// A descriptor closed when it goes out of scope.
struct fd_closer {
    int fd = -1;
    ~fd_closer() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

inline void make_pipe(fd_closer& read_end, fd_closer& write_end) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read_end.fd = p[0];
    write_end.fd = p[1];
}

inline child_result run_child(const char* binary, const child_setup& setup) {
    // A child that stops reading its input must not take this process down with SIGPIPE:
    // ignored once, for good, before the first child starts.
    static const bool sigpipe_ignored = [] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        return sigaction(SIGPIPE, &ignore, nullptr) == 0;
    }();
    (void)sigpipe_ignored;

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

    fd_closer out_r, out_w, err_r, err_w, in_r, in_w, out_fd;
    make_pipe(out_r, out_w);
    make_pipe(err_r, err_w);
    if (setup.feed) {
        make_pipe(in_r, in_w);
    } else {
        in_r.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in_r.fd < 0) throw std::runtime_error("cannot open /dev/null");
    }
    if (setup.out == output_to::dev_full) out_fd.fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (setup.out == output_to::file)
        out_fd.fd = open(setup.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if ((setup.out == output_to::dev_full || setup.out == output_to::file) && out_fd.fd < 0)
        throw std::runtime_error("cannot open the output");
    // A pipe without reader has none before the child starts: its first write fails,
    // however the two processes are scheduled.
    if (setup.out == output_to::pipe_without_reader) out_r.reset();
    if (setup.out == output_to::nonblocking_pipe) set_nonblocking(out_w.fd);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls from here on. The descriptors not moved to 0, 1 and 2
        // close at the exec.
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &default_action, nullptr);
        dup2(in_r.fd, 0);
        dup2(err_w.fd, 2);
        switch (setup.out) {
            case output_to::pipe:
            case output_to::pipe_without_reader:
            case output_to::nonblocking_pipe:
                dup2(out_w.fd, 1);
                break;
            case output_to::dev_full:
            case output_to::file:
                dup2(out_fd.fd, 1);
                break;
            case output_to::closed:
                close(1);
                break;
        }
        if (setup.file_size != 0) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, nullptr);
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

    out_w.reset();
    err_w.reset();
    in_r.reset();
    out_fd.reset();
    if (in_w.fd >= 0) set_nonblocking(in_w.fd);
    // A reader that comes late: the child's output pipe fills meanwhile.
    if (setup.read_output_after_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(setup.read_output_after_ms));
    // Feeds standard input and drains both outputs until all three are done, or the time is
    // up. A child that stops reading early (it failed) ends the feeding.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(setup.time_limit_seconds);
    std::string pending;
    std::size_t pending_at = 0;
    child_result result;
    char buffer[65536];
    while (out_r.fd >= 0 || err_r.fd >= 0 || in_w.fd >= 0) {
        struct pollfd fds[3];
        nfds_t n = 0;
        if (out_r.fd >= 0) fds[n++] = {out_r.fd, POLLIN, 0};
        if (err_r.fd >= 0) fds[n++] = {err_r.fd, POLLIN, 0};
        if (in_w.fd >= 0) fds[n++] = {in_w.fd, POLLOUT, 0};
        int wait_ms = -1;
        if (setup.time_limit_seconds != 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ::kill(pid, SIGKILL);
                result.timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(left.count());
        }
        if (poll(fds, n, wait_ms) < 0) {
            if (errno == EINTR) continue;
            ::kill(pid, SIGKILL);
            throw std::runtime_error("poll failed");
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_w.fd) {
                if (fds[i].revents & (POLLERR | POLLHUP)) {
                    in_w.reset();
                    continue;
                }
                if (pending_at == pending.size()) {
                    pending = setup.feed();
                    pending_at = 0;
                    if (pending.empty()) {
                        in_w.reset();
                        continue;
                    }
                }
                const ssize_t w =
                    ::write(in_w.fd, pending.data() + pending_at, pending.size() - pending_at);
                if (w > 0) pending_at += static_cast<std::size_t>(w);
                if (w < 0 && errno != EAGAIN && errno != EINTR) in_w.reset();
                continue;
            }
            fd_closer& from = fds[i].fd == out_r.fd ? out_r : err_r;
            std::string& to = &from == &out_r ? result.out : result.err;
            const ssize_t r = ::read(from.fd, buffer, sizeof buffer);
            if (r > 0) {
                to.append(buffer, static_cast<std::size_t>(r));
                if (&from == &out_r && setup.close_output_after >= 0 &&
                    static_cast<long long>(to.size()) >= setup.close_output_after)
                    from.reset();
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                from.reset();
            }
        }
    }
    out_r.reset();
    err_r.reset();
    in_w.reset();

    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    result.exited = !result.timed_out && WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) && !result.timed_out ? WTERMSIG(status) : 0;
    result.cpu_seconds =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return result;
}

#endif

}  // namespace child
