// Tests that run the built trelquin-mesh as a user would: the command line, --help, --version
// and --summary; every failure with its message on standard error, status 1, and no output
// file (nor material file, nor temporary file) left behind, an older output kept as it was;
// "-" for standard input and standard output. The expected bytes are worked out by hand.
//
// Windows has no fed standard input, no full device and no file size limit for a child: the
// tests that need them are skipped there.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../scratch_dir.hpp"
#include "child_process.hpp"

namespace {

namespace fs = std::filesystem;
using run_result = child::child_result;

constexpr const char* binary_path = TRELQUIN_MESH_BINARY;

run_result run_mesh(const std::vector<std::string>& args,
                    const std::optional<std::string>& input = std::nullopt,
                    child::output_to out = child::output_to::pipe, std::uint64_t file_size = 0) {
    child::child_setup setup;
    setup.argv0 = "trelquin-mesh";
    setup.args = args;
    setup.out = out;
    setup.file_size = file_size;
    if (input) setup.feed = child::feed_once(*input);
    return child::run_child(binary_path, setup);
}

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

#define SKIP_WITHOUT_FEED() \
    if (child::on_windows) GTEST_SKIP() << "no fed standard input on Windows"

// A unit square of two triangles sharing a texture, as trelquin writes it.
const std::string square =
    "pigment { color rgb <1, 0.5, 0> } \r\n"
    "0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000\r\n"
    "1.000000 0.000000 0.000000 1.000000 1.000000 0.000000 0.000000 1.000000 0.000000\r\n";

const std::string square_obj_body =
    "# Wavefront OBJ written by trelquin-mesh\n"
    "v 0.000000 0.000000 0.000000\n"
    "v 1.000000 0.000000 0.000000\n"
    "v 0.000000 1.000000 0.000000\n";

TEST(MeshCli, ConvertsIntoObjWithItsMaterialFile) {
    scratch_dir dir("mesh-cli");
    const std::string in = dir.write("square.raw", square);
    const run_result r = run_mesh({in, (dir.path() / "square.obj").string()});
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(contents(dir.path() / "square.obj"), square_obj_body +
                                                       "mtllib square.mtl\n"
                                                       "usemtl texture_1\n"
                                                       "f 1 2 3\n"
                                                       "v 1.000000 1.000000 0.000000\n"
                                                       "f 2 4 3\n");
    EXPECT_EQ(contents(dir.path() / "square.mtl"),
              "# Materials written by trelquin-mesh: one for each distinct texture text, which\n"
              "# stands above it as a comment.\n"
              "\n"
              "# pigment { color rgb <1, 0.5, 0> } \n"
              "newmtl texture_1\n"
              "Kd 1 0.5 0\n");
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"square.raw", "square.obj", "square.mtl"}));
}

TEST(MeshCli, StandardInputToStandardOutputAndBothWaysTheSameBytes) {
    SKIP_WITHOUT_FEED();
    scratch_dir dir("mesh-cli");
    const std::string in = dir.write("square.raw", square);
    // OBJ on standard output has no material file, and names none.
    const run_result obj = run_mesh({"--format", "obj", "-", "-"}, square);
    EXPECT_EQ(obj.status, 0);
    EXPECT_EQ(obj.err, "");
    EXPECT_EQ(obj.out, square_obj_body +
                           "usemtl texture_1\n"
                           "f 1 2 3\n"
                           "v 1.000000 1.000000 0.000000\n"
                           "f 2 4 3\n");
    for (const char* format : {"stl", "ply"}) {
        const std::string file = (dir.path() / (std::string("square.") + format)).string();
        ASSERT_EQ(run_mesh({in, file}).status, 0);
        const run_result from_stdin = run_mesh({"--format", format, "-", "-"}, square);
        EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
        EXPECT_EQ(from_stdin.out, contents(file)) << format;
        const std::string file2 = (dir.path() / (std::string("piped.") + format)).string();
        EXPECT_EQ(run_mesh({"-", file2}, square).status, 0);
        EXPECT_EQ(contents(file2), contents(file)) << format;
    }
}

TEST(MeshCli, StandardOutputGetsTheBytesOfTheFile) {
    scratch_dir dir("mesh-cli");
    const std::string in = dir.write("square.raw", square);
    for (const char* format : {"stl", "ply"}) {
        const std::string file = (dir.path() / (std::string("square.") + format)).string();
        ASSERT_EQ(run_mesh({in, file}).status, 0);
        const run_result to_stdout = run_mesh({"--format", format, in, "-"});
        EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
        EXPECT_EQ(to_stdout.out, contents(file)) << format;
    }
    EXPECT_EQ(contents(dir.path() / "square.stl").size(), 84u + 2 * 50);
}

TEST(MeshCli, HelpAndVersion) {
    const run_result help = run_mesh({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: trelquin-mesh [--format obj|stl|ply] [--summary] INPUT "
                             "OUTPUT\n       trelquin-mesh --summary INPUT\n",
                             0),
              0u)
        << help.out;
    EXPECT_EQ(help.err, "");
    const run_result version = run_mesh({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "trelquin-mesh " TRELQUIN_VERSION_TEXT "\n");
    EXPECT_EQ(version.err, "");
}

TEST(MeshCli, TheSummaryGoesToStandardError) {
    scratch_dir dir("mesh-cli");
    const std::string in =
        dir.write("s.raw", square + "0 0 0 0 0 0 0 0 0\r\nT_Other\r\n \r\n1 1 1 1 1 1 2 2 2\r\n");
    const std::string expected =
        "triangles: 4\n"
        "distinct texture texts: 2\n"
        "triangles of zero area: 2\n"
        "triangles with every corner at the origin: 1\n"
        "lines neither triangle nor texture: 1\n";
    const run_result alone = run_mesh({"--summary", in});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.err, expected);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"s.raw"});
    const run_result with_output = run_mesh({in, (dir.path() / "s.stl").string(), "--summary"});
    EXPECT_EQ(with_output.status, 0);
    EXPECT_EQ(with_output.err, expected);
    EXPECT_EQ(contents(dir.path() / "s.stl").size(), 84u + 4 * 50);
}

TEST(MeshCli, AWrongCommandLineSaysWhatIsWrong) {
    const run_result r = run_mesh({"--colour", "a.raw", "b.obj"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "trelquin-mesh: unknown option '--colour'\nTry 'trelquin-mesh --help'.\n");
    const run_result no_format = run_mesh({"a.raw", "b.off"});
    EXPECT_EQ(no_format.status, 2);
    EXPECT_EQ(no_format.err,
              "trelquin-mesh: cannot tell the format of 'b.off' from its extension: give "
              "--format obj, stl or ply\nTry 'trelquin-mesh --help'.\n");
}

// Inputs that do not convert, for every format: the message names the line; no file is left
// but the input and an older output, which keeps its bytes.
TEST(MeshCli, ALineThatDoesNotReadLeavesNoOutput) {
    struct bad_case {
        std::string raw;
        std::string message;  // after "trelquin-mesh: PATH: "
    };
    const std::vector<bad_case> cases = {
        {"T\r\n1 2 3 4 5 6 7 8 9\r\n1 2 3\r\n", "line 3: 3 numbers where a triangle has 9"},
        {"1 2 3 4 5 6 7 8 9 10\n", "line 1: 10 numbers where a triangle has 9"},
        {"T\n1 2 3 4 5 6 7 8 9\n\n1 2 3 4 5 6 7 8 nine\r\n", "line 4: \"nine\" is not a number"},
        {"1 2 3 4 5 6 7 8 9\n-0,5 0 0 0 0 0 0 0 0", "line 2: \"-0,5\" is not a number"},
    };
    for (const char* format : {"obj", "stl", "ply"}) {
        for (const bad_case& c : cases) {
            scratch_dir dir("mesh-cli");
            const std::string in = dir.write("bad.raw", c.raw);
            const std::string out = dir.write(std::string("old.") + format, "older");
            const run_result r = run_mesh({in, out});
            EXPECT_EQ(r.status, 1) << format << " " << c.message;
            EXPECT_EQ(r.err, "trelquin-mesh: " + in + ": " + c.message + "\n");
            EXPECT_EQ(names_in(dir.path()),
                      (std::set<std::string>{"bad.raw", std::string("old.") + format}));
            EXPECT_EQ(contents(out), "older");
        }
    }
}

TEST(MeshCli, ABadLineOnStandardInputWritesNothingToStandardOutput) {
    SKIP_WITHOUT_FEED();
    const run_result r = run_mesh({"--format", "obj", "-", "-"}, square + "1 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "trelquin-mesh: standard input: line 4: 2 numbers where a triangle has 9\n");
}

// The system's reason ends these messages; its text is the system's own.
void expect_failure(const run_result& r, const std::string& start) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
    EXPECT_GT(r.err.size(), start.size()) << "no reason given";
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST(MeshCli, AnInputThatCannotBeOpened) {
    scratch_dir dir("mesh-cli");
    const std::string missing = (dir.path() / "missing.raw").string();
    expect_failure(run_mesh({missing, (dir.path() / "x.obj").string()}),
                   "trelquin-mesh: " + missing + ": cannot open: ");
    expect_failure(run_mesh({dir.path().string(), (dir.path() / "x.obj").string()}),
                   "trelquin-mesh: " + dir.path().string() + ": cannot open: ");
    expect_failure(run_mesh({"--summary", missing}),
                   "trelquin-mesh: " + missing + ": cannot open: ");
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(MeshCli, AnOutputThatCannotBeCreated) {
    scratch_dir dir("mesh-cli");
    const std::string in = dir.write("square.raw", square);
    const std::string out = (dir.path() / "no" / "x.ply").string();
    expect_failure(run_mesh({in, out}), "trelquin-mesh: " + out + ": cannot create: ");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"square.raw"});
}

std::string many_triangles(int n) {
    std::string raw = "pigment { color rgb <0, 0, 1> }\n";
    for (int i = 0; i < n; ++i)
        raw += std::to_string(i) + ".000000 0.000000 0.000000 " + std::to_string(i + 1) +
               ".000000 1.000000 0.000000 0.000000 " + std::to_string(i) + ".500000 1.000000\n";
    return raw;
}

TEST(MeshCli, AWriteThatFailsLeavesNoOutput) {
    if (child::on_windows) GTEST_SKIP() << "no file size limit for a child on Windows";
    scratch_dir dir("mesh-cli");
    const std::string in = dir.write("many.raw", many_triangles(4000));
    for (const char* format : {"obj", "stl", "ply"}) {
        const std::string out = (dir.path() / (std::string("x.") + format)).string();
        // Files of at most 64 KiB: each format needs more for 4000 triangles.
        expect_failure(run_mesh({in, out}, std::nullopt, child::output_to::pipe, 65536),
                       "trelquin-mesh: " + out + ": cannot write: ");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"many.raw"}) << format;
    }
}

TEST(MeshCli, AFullStandardOutput) {
    if (child::on_windows) GTEST_SKIP() << "no full device on Windows";
    scratch_dir dir("mesh-cli");
    const std::string in = dir.write("square.raw", square);
    for (const char* format : {"obj", "stl", "ply"})
        expect_failure(
            run_mesh({"--format", format, in, "-"}, std::nullopt, child::output_to::dev_full),
            "trelquin-mesh: standard output: cannot write: ");
}

// Names in any script: bytes on POSIX, UTF-8 through the wide calls on Windows. The test
// makes and lists them through UTF-8 paths, which a narrow path on Windows is not.
std::string bytes_of(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

TEST(MeshCli, PathsOfAnyName) {
    scratch_dir dir("mesh-cli");
    const std::u8string in_name = u8"sc\u00e8ne \u5834\u9762 \U0001F3B2.raw";
    const fs::path in = dir.path() / fs::path(in_name);
    {
        std::ofstream file(in, std::ios::binary);
        file << square;
    }
    const fs::path out = dir.path() / fs::path(u8"-r\u00e9sultat.obj");
    const run_result r = run_mesh({"--", bytes_of(in.u8string()), bytes_of(out.u8string())});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
        names.insert(bytes_of(e.path().filename().u8string()));
    EXPECT_EQ(names, (std::set<std::string>{bytes_of(in_name), bytes_of(u8"-r\u00e9sultat.obj"),
                                            bytes_of(u8"-r\u00e9sultat.mtl")}));
    EXPECT_NE(contents(out).find(bytes_of(u8"mtllib -r\u00e9sultat.mtl\n")), std::string::npos);
}

}  // namespace
