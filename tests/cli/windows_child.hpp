// Runs the built binary as a child process on Windows: the argument vector as given
// (argument 0 included, every argument in UTF-8) turned into a command line as the C runtime
// splits it and started with CreateProcessW, so that any name reaches the child; standard
// input from NUL, standard output on a pipe, a file, a pipe without reader or no handle at
// all, and both outputs captured whole.
#pragma once

#if defined(_WIN32)

#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace windows_child {

enum class output_to { pipe, closed, file, pipe_without_reader };

struct result {
    std::string out;
    std::string err;
    unsigned long exit_code = 0;
};

// One argument of a command line: as it is when nothing in it needs quoting, otherwise in
// quotes, with the backslashes before a quote (and before the closing quote) doubled.
inline std::string quote_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    q.append(2 * backslashes, '\\');
    q += '"';
    return q;
}

// Argument 0 is split by other rules: up to the first blank outside quotes, with no escapes.
// In quotes, whatever it holds (a quote aside) comes back as it is, an empty one included.
inline std::string command_line(const std::vector<std::string>& argv) {
    std::string line(1, '"');
    if (!argv.empty()) line += argv[0];
    line += '"';
    for (std::size_t i = 1; i < argv.size(); ++i) {
        line += ' ';
        line += quote_argument(argv[i]);
    }
    return line;
}

// The UTF-16 of a UTF-8 text, for the wide calls.
inline std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0) throw std::runtime_error("not UTF-8: " + utf8);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, w.data(), n);
    return w;
}

class handle {
  public:
    handle() = default;
    explicit handle(HANDLE h) : h_(h) {}
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    ~handle() { close(); }
    void close() {
        if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = nullptr;
    }
    HANDLE get() const { return h_; }
    HANDLE* out() { return &h_; }

  private:
    HANDLE h_ = nullptr;
};

inline void make_pipe(handle& read_end, handle& write_end) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(read_end.out(), write_end.out(), &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    // Only the child's end is inherited.
    SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
}

inline void drain(HANDLE from, std::string& into) {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n != 0)
        into.append(buffer, n);
}

inline result run(const std::string& binary, const std::vector<std::string>& argv,
                  output_to out = output_to::pipe, const std::string& out_file = {}) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle in(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr));
    handle out_read, out_write, err_read, err_write;
    make_pipe(err_read, err_write);
    switch (out) {
        case output_to::pipe:
            make_pipe(out_read, out_write);
            break;
        case output_to::pipe_without_reader:
            make_pipe(out_read, out_write);
            out_read.close();  // gone before the child starts: its first write fails
            break;
        case output_to::file:
            *out_write.out() = CreateFileA(out_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (out_write.get() == INVALID_HANDLE_VALUE)
                throw std::runtime_error("cannot open " + out_file);
            break;
        case output_to::closed:
            break;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out_write.get();
    startup.hStdError = err_write.get();
    PROCESS_INFORMATION process{};
    std::wstring line = wide(command_line(argv));
    if (!CreateProcessW(wide(binary).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process))
        throw std::runtime_error("cannot start " + binary);
    handle process_handle(process.hProcess);
    handle thread_handle(process.hThread);
    // The child holds its ends now: the pipes end when it does.
    out_write.close();
    err_write.close();

    result r;
    std::thread err_reader([&] { drain(err_read.get(), r.err); });
    if (out_read.get() != nullptr) drain(out_read.get(), r.out);
    err_reader.join();
    WaitForSingleObject(process_handle.get(), INFINITE);
    GetExitCodeProcess(process_handle.get(), &r.exit_code);
    return r;
}

}  // namespace windows_child

#endif
