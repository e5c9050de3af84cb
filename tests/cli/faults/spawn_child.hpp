// Runs the built binary with posix_spawn, so that many runs can go side by side from threads
// of one test: standard input from a file or fed through a pipe, standard output captured,
// on /dev/full or closed, standard error captured, extra environment, and a time limit after
// which the child is killed. The CPU time of the child is measured.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace faults {

enum class stdout_to { capture, dev_full, closed };

struct spawn_setup {
    std::vector<std::string> args;      // after argv[0]
    std::vector<std::string> env;       // NAME=value, added to or replacing the environment
    std::string stdin_file;             // standard input from this file; /dev/null when empty
    const std::string* feed = nullptr;  // or these bytes through a pipe
    stdout_to out = stdout_to::capture;
    long long close_output_after = -1;  // capture: stop reading, and close the pipe, once
                                        // this many bytes have come
    int time_limit_seconds = 120;
};

struct spawn_result {
    std::string out;
    std::string err;
    bool exited = false;
    int status = -1;         // the exit status when exited
    int signal = 0;          // the signal that ended it otherwise
    bool timed_out = false;  // killed at the time limit
    double cpu_seconds = 0;  // user and system time of the child

    std::string how() const {
        if (timed_out) return "killed at the time limit";
        return exited ? "exit status " + std::to_string(status)
                      : std::string("killed by signal ") + strsignal(signal);
    }
};

namespace detail {

inline std::vector<std::string> environment_with(const std::vector<std::string>& add) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry = *e;
        bool replaced = false;
        for (const std::string& a : add)
            if (entry.substr(0, entry.find('=') + 1) ==
                std::string_view(a).substr(0, a.find('=') + 1))
                replaced = true;
        if (!replaced) env.emplace_back(entry);
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

inline std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts)
        p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

struct fd_closer {
    int fd = -1;
    ~fd_closer() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

}  // namespace detail

// The process that runs the children must not end on SIGPIPE when a child stops reading what
// it is fed: call once, before the first run.
inline void ignore_sigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}

inline spawn_result spawn_child(const char* binary, const spawn_setup& setup) {
    std::vector<std::string> arg_text{binary};
    arg_text.insert(arg_text.end(), setup.args.begin(), setup.args.end());
    std::vector<std::string> env_text = detail::environment_with(setup.env);
    std::vector<char*> argv = detail::pointers(arg_text);
    std::vector<char*> envp = detail::pointers(env_text);

    int p[2];
    detail::fd_closer out_r, out_w, err_r, err_w, in_r, in_w;
    if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    out_r.fd = p[0], out_w.fd = p[1];
    if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    err_r.fd = p[0], err_w.fd = p[1];
    if (setup.feed != nullptr) {
        if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        in_r.fd = p[0], in_w.fd = p[1];
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (setup.feed != nullptr)
        posix_spawn_file_actions_adddup2(&actions, in_r.fd, 0);
    else
        posix_spawn_file_actions_addopen(
            &actions, 0, setup.stdin_file.empty() ? "/dev/null" : setup.stdin_file.c_str(),
            O_RDONLY, 0);
    switch (setup.out) {
        case stdout_to::capture:
            posix_spawn_file_actions_adddup2(&actions, out_w.fd, 1);
            break;
        case stdout_to::dev_full:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
        case stdout_to::closed:
            posix_spawn_file_actions_addclose(&actions, 1);
            break;
    }
    posix_spawn_file_actions_adddup2(&actions, err_w.fd, 2);

    // The child starts with every signal at its default and none blocked: SIGPIPE ends it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid;
    const int spawned = posix_spawn(&pid, binary, &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw std::runtime_error(std::string("posix_spawn: ") + strerror(spawned));
    out_w.reset();
    err_w.reset();
    in_r.reset();
    if (setup.out != stdout_to::capture) out_r.reset();
    if (in_w.fd >= 0) fcntl(in_w.fd, F_SETFL, fcntl(in_w.fd, F_GETFL) | O_NONBLOCK);

    spawn_result result;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(setup.time_limit_seconds);
    std::size_t fed = 0;
    char buffer[65536];
    while (out_r.fd >= 0 || err_r.fd >= 0 || in_w.fd >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        if (out_r.fd >= 0) fds[n++] = {out_r.fd, POLLIN, 0};
        if (err_r.fd >= 0) fds[n++] = {err_r.fd, POLLIN, 0};
        if (in_w.fd >= 0) fds[n++] = {in_w.fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        const int ready = poll(fds, n, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            ::kill(pid, SIGKILL);
            throw std::runtime_error("poll failed");
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_w.fd) {
                const std::string& feed = *setup.feed;
                const ssize_t w = ::write(in_w.fd, feed.data() + fed, feed.size() - fed);
                if (w > 0) fed += static_cast<std::size_t>(w);
                if (fed == feed.size() || (w < 0 && errno != EAGAIN && errno != EINTR))
                    in_w.reset();
                continue;
            }
            detail::fd_closer& from = fds[i].fd == out_r.fd ? out_r : err_r;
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
    rusage usage{};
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

}  // namespace faults
