// Windows: the arguments of the wide entry as bytes, and those bytes opened again. Every
// argument after the first comes out in UTF-8, a surrogate on its own as the three bytes of
// its value; argument 0 in the ANSI code page; open_input takes UTF-8 back to UTF-16, and
// refuses bytes that are no UTF-8 rather than read them in the ANSI code page.
#if defined(_WIN32)

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "../scratch_dir.hpp"

#include "platform/platform.hpp"

namespace {

namespace platform = trelquin::platform;

char** narrow(std::vector<std::wstring> args) {
    std::vector<wchar_t*> argv;
    for (std::wstring& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return platform::narrow_arguments(static_cast<int>(args.size()), argv.data());
}

std::wstring wide_in(const scratch_dir& dir, std::wstring_view name) {
    return (dir.path() / std::filesystem::path(name)).wstring();
}

void create(const std::wstring& path, std::string_view bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a file");
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
        written == bytes.size();
    CloseHandle(file);
    if (!ok) throw std::runtime_error("cannot write a file");
}

// The bytes of `text`, those from 0x80 up in hex, for a failure message.
std::string hex(std::string_view text) {
    std::string v;
    for (unsigned char c : text) {
        if (c < 0x80) {
            v += static_cast<char>(c);
        } else {
            constexpr char digits[] = "0123456789ABCDEF";
            v += {'\\', 'x', digits[c >> 4], digits[c & 15]};
        }
    }
    return v;
}

TEST(WideNames, ArgumentsAfterTheFirstComeOutInUtf8) {
    char** argv = narrow({L"trelquin", L"\u0441.pov", L"\u5834", L"\U0001F3B2", L"a\xD800z",
                          L"\xDC00\xD800", L"", L"a b"});
    ASSERT_NE(argv, nullptr);
    const char* expected[] = {"\xD1\x81.pov",      // one letter of two bytes
                              "\xE5\xA0\xB4",      // of three
                              "\xF0\x9F\x8E\xB2",  // a surrogate pair: one code point of four bytes
                              "a\xED\xA0\x80z",    // a high surrogate on its own
                              "\xED\xB0\x80\xED\xA0\x80",  // a low one, then a high one: no pair
                              "",
                              "a b"};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(hex(argv[i + 1]), hex(expected[i])) << "argument " << i + 1;
    EXPECT_EQ(argv[std::size(expected) + 1], nullptr);
}

TEST(WideNames, ArgumentZeroComesOutInTheAnsiCodePage) {
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
    char** argv = narrow({L"C:\\tr\u00e8l\u0441quin.exe"});
    ASSERT_NE(argv, nullptr);
    EXPECT_EQ(hex(argv[0]), hex("C:\\tr\xE8l?quin.exe"));
    EXPECT_EQ(argv[1], nullptr);
}

TEST(WideNames, AnArgumentOpensTheFileOfItsWideName) {
    scratch_dir dir("platform");
    const std::wstring name = wide_in(dir, L"\u5834\u9762 \U0001F3B2.pov");
    create(name, "scene");
    char** argv = narrow({L"trelquin", name});
    ASSERT_NE(argv, nullptr);
    const platform::input_file file = platform::open_input(argv[1]);
    ASSERT_GE(file.handle, 0);
    EXPECT_EQ(file.size, 5);
    unsigned char buffer[16];
    EXPECT_EQ(platform::read_input(file.handle, buffer, sizeof buffer), 5);
    platform::close_input(file.handle);
}

// Bytes that are no UTF-8 open nothing, not even the file their ANSI reading names: 0xFF
// alone is y with diaeresis in code page 1252; C1 A1 and E0 81 A1 are the letter a written
// in two and three bytes; C3 is the first of two bytes, cut short.
TEST(WideNames, BytesThatAreNoUtf8OpenNothing) {
    scratch_dir dir("platform");
    create(wide_in(dir, L"\u00ff.pov"), "x");
    create(wide_in(dir, L"a.pov"), "x");
    char** argv = narrow({L"trelquin", wide_in(dir, L"")});
    ASSERT_NE(argv, nullptr);
    const std::string folder = argv[1];
    const platform::input_file named = platform::open_input((folder + "\xC3\xBF.pov").c_str());
    EXPECT_GE(named.handle, 0);
    platform::close_input(named.handle);
    for (const char* bad : {"\xFF.pov", "\xC1\xA1.pov", "\xE0\x81\xA1.pov", "\xC3"}) {
        const platform::input_file file = platform::open_input((folder + bad).c_str());
        EXPECT_EQ(file.handle, -1) << hex(folder + bad);
        platform::close_input(file.handle);
    }
}

}  // namespace

#endif
