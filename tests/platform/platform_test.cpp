// The platform layer, the same on POSIX and Windows: a file's bytes come back as they are on
// disk (carriage returns, Ctrl-Z and zero bytes included), a directory or a missing file is
// refused, a write to a handle open for reading fails, and the large memory is aligned.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../scratch_dir.hpp"

#include "platform/platform.hpp"

namespace {

namespace fs = std::filesystem;
namespace platform = trelquin::platform;

// Every byte value, and the line ends and the end-of-text byte of text mode among them.
std::string every_byte() {
    // The space after \x1a ends the hex escape, since a hex digit there would be taken into it.
    // The mix holds what a text-mode read would change on Windows: line ends, a lone carriage
    // return before one, and an end-of-text byte with more text behind it.
    std::string bytes = "line\r\nnext\r\r\n\x1a after\n";
    // The counter is an int so that it can reach 256 and stop; an unsigned char would wrap to 0
    // and loop for good. The text is 21 bytes long, so the whole is 277.
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

TEST(Platform, ReadsAFileAsItIsOnDisk) {
    scratch_dir dir("platform");
    const std::string content = every_byte();
    const platform::input_file file = platform::open_input(dir.write("bytes.pov", content).c_str());
    // An ASSERT, not an EXPECT, because everything below uses the handle.
    ASSERT_GE(file.handle, 0);
    EXPECT_EQ(file.size, static_cast<std::int64_t>(content.size()));
    EXPECT_TRUE(file.never_waits);
    std::string read;
    // 277 is no multiple of 7, so even when each read fills the buffer the last one brings only 4
    // bytes.
    unsigned char buffer[7];  // many reads, each short
    for (;;) {
        const std::ptrdiff_t n = platform::read_input(file.handle, buffer, sizeof buffer);
        ASSERT_GE(n, 0);
        // Zero is the end of the file; a negative count is a failure and has already stopped the
        // test above.
        if (n == 0) break;
        read.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(read, content);
    platform::close_input(file.handle);
}

TEST(Platform, AnEmptyFileEndsAtOnce) {
    scratch_dir dir("platform");
    const platform::input_file file = platform::open_input(dir.write("empty.pov", "").c_str());
    ASSERT_GE(file.handle, 0);
    EXPECT_EQ(file.size, 0);
    unsigned char buffer[16];
    // The first read already reports the end as 0, which is distinct from a failed read.
    EXPECT_EQ(platform::read_input(file.handle, buffer, sizeof buffer), 0);
    platform::close_input(file.handle);
}

TEST(Platform, RefusesADirectoryAndAMissingFile) {
    scratch_dir dir("platform");
    EXPECT_EQ(platform::open_input(dir.path().string().c_str()).handle, -1);
    EXPECT_EQ(platform::open_input((dir.path() / "missing.pov").string().c_str()).handle, -1);
    // An empty name is refused in the same way, with -1 and not some other negative value.
    EXPECT_EQ(platform::open_input("").handle, -1);
}

TEST(Platform, AWriteToAHandleOpenForReadingFails) {
    scratch_dir dir("platform");
    const platform::input_file file = platform::open_input(dir.write("scene.pov", "x").c_str());
    ASSERT_GE(file.handle, 0);
    EXPECT_FALSE(platform::write_all(file.handle, "abc", 3));
    EXPECT_TRUE(platform::write_all(file.handle, "", 0));  // nothing to write: nothing fails
    platform::close_input(file.handle);
}

TEST(Platform, UsableCpusAreAtLeastOne) {
    const int cpus = platform::usable_cpus();
    EXPECT_GE(cpus, 1);
    const unsigned online = std::thread::hardware_concurrency();
    // The standard lets hardware_concurrency return 0 when the number is not known; there is then
    // no upper bound to compare with.
    if (online != 0) {
        EXPECT_LE(cpus, static_cast<int>(online));
    }
}

TEST(Platform, LargeMemoryIsAlignedAndWritable) {
    // 2 MiB, used both as the size asked for and as the alignment checked below.
    constexpr std::size_t bytes = std::size_t{1} << 21;
    void* memory = platform::allocate_large(bytes);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % bytes, 0u);
    auto* p = static_cast<unsigned char*>(memory);
    // Touching the first and the last byte shows that both ends of the block can be written.
    p[0] = 1;
    p[bytes - 1] = 2;
    EXPECT_EQ(p[0] + p[bytes - 1], 3);
    platform::free_large(memory);
}

// ---- The files of trelquin-mesh ----

std::string file_bytes(const fs::path& p) {
    // Binary, so that line ends are compared as stored. A file that does not open reads as an
    // empty string here.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PlatformFiles, ANewFileOnlyWhereNoneIs) {
    scratch_dir dir("platform");
    const std::string taken = dir.write("taken", "kept");
    const platform::file_status refused = platform::create_new_file(taken.c_str());
    EXPECT_LT(refused.handle, 0);
    EXPECT_EQ(refused.error, EEXIST);
    // The refused call must not have truncated the file either.
    EXPECT_EQ(file_bytes(taken), "kept");
    const std::string fresh = (dir.path() / "fresh").string();
    const platform::file_status made = platform::create_new_file(fresh.c_str());
    ASSERT_GE(made.handle, 0);
    ASSERT_TRUE(platform::write_all(made.handle, "abcdef", 6));
    // A write at an offset leaves the position where it was.
    EXPECT_EQ(platform::write_at(made.handle, 1, "XY", 2), 0);
    // The position is still 6, so the g lands after "aXYdef". Had write_at moved it to 3, the file
    // would read "aXYgef".
    ASSERT_TRUE(platform::write_all(made.handle, "g", 1));
    EXPECT_EQ(platform::close_file(made.handle), 0);
    EXPECT_EQ(file_bytes(fresh), "aXYdefg");
    // A rename replaces the file of that name.
    EXPECT_EQ(platform::rename_file(fresh.c_str(), taken.c_str()), 0);
    EXPECT_EQ(file_bytes(taken), "aXYdefg");
    EXPECT_FALSE(fs::exists(fresh));
    // The first rename took the source name away, so the same call now has nothing to move.
    EXPECT_NE(platform::rename_file(fresh.c_str(), taken.c_str()), 0);
    platform::remove_file(taken.c_str());
    EXPECT_FALSE(fs::exists(taken));
}

TEST(PlatformFiles, AScratchFileReadsBackAndLeavesNoFile) {
    scratch_dir dir("platform");
    const std::string beside = (dir.path() / "out.ply").string();
    // The cast gives both elements one type, without which the braced list could not be deduced.
    // Null is the case with no output file to sit beside.
    for (const char* where : {beside.c_str(), static_cast<const char*>(nullptr)}) {
        const platform::file_status scratch = platform::create_scratch_file(where);
        ASSERT_GE(scratch.handle, 0);
        ASSERT_TRUE(platform::write_all(scratch.handle, "scratch bytes", 13));
        // The write left the position at 13, the end; without the rewind the read would return 0.
        ASSERT_EQ(platform::rewind_file(scratch.handle), 0);
        unsigned char back[32];
        // The buffer is larger than the content, so the count returned shows where the file ends.
        EXPECT_EQ(platform::read_input(scratch.handle, back, sizeof back), 13);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back), 13), "scratch bytes");
        EXPECT_EQ(platform::close_file(scratch.handle), 0);
    }
    // Neither the scratch file nor "out.ply" itself may remain. This sees only the given
    // directory, so it says nothing of where the null case put its file.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PlatformFiles, AnInputThatDoesNotOpenSaysWhy) {
    scratch_dir dir("platform");
    int error = 0;
    EXPECT_LT(platform::open_input((dir.path() / "missing").string().c_str(), error).handle, 0);
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(platform::error_text(error).empty());
    // Cleared so that the ENOENT from the call before cannot satisfy the check below.
    error = 0;
    EXPECT_LT(platform::open_input(dir.path().string().c_str(), error).handle, 0);
    EXPECT_NE(error, 0);
    // A name in several scripts, made through a UTF-8 path (a narrow one on Windows is not).
    const fs::path named = dir.path() / fs::path(u8"sc\u00e8ne \u5834\u9762 \U0001F3B2.raw");
    {
        // The inner block closes the stream, which flushes the five bytes before the file is
        // opened and its size compared.
        std::ofstream out(named, std::ios::binary);
        out << "bytes";
    }
    // u8string yields char8_t, while open_input takes char; the copy below changes the type of
    // each unit and keeps the UTF-8 bytes.
    const std::u8string utf8 = named.u8string();
    const std::string name(utf8.begin(), utf8.end());
    const platform::input_file file = platform::open_input(name.c_str(), error);
    ASSERT_GE(file.handle, 0);
    EXPECT_EQ(file.size, 5);
    platform::close_input(file.handle);
}

}  // namespace
