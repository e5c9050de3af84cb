// Tests that run the built trelquin binary as a user would: a child process with a chosen
// argument list, standard input from /dev/null (or a pipe), standard output and standard error
// captured whole, and the exit status.
//
//  - the command line and the two open failures, with their exact bytes;
//  - on Windows, scene names in any script, and the program's name in the usage text;
//  - input paths of any name, a pipe through /dev/stdin, long runs of carriage returns;
//  - fixtures: every tests/cli/fixtures/NAME.pov is converted and its standard output compared
//    byte for byte with NAME.raw beside it (worked out by hand, CR LF line ends);
//  - the corpus of real scenes next to the repository: each one converts with status 0, nothing
//    on standard error, and output made only of texture lines and triangle lines.
//
// A cross build for another Linux runs the binary under its emulator (qemu-user); on Windows
// the child is started with CreateProcess, and a test that needs what Windows lacks (a path
// for standard input, a file its owner cannot read) is skipped there.

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../scratch_dir.hpp"
#include "child_process.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* binary_path = TRELQUIN_BINARY;
constexpr const char* fixture_dir = TRELQUIN_FIXTURE_DIR;
constexpr const char* corpus_dir = TRELQUIN_CORPUS_DIR;
using run_result = child::child_result;

// Runs the binary with exactly `argv` as its argument vector (argv[0] included, as chosen by
// the caller). Standard input is /dev/null, or a pipe fed with `input` when given.
run_result run_binary(const std::vector<std::string>& argv,
                      const std::optional<std::string>& input = std::nullopt) {
    child::child_setup setup;
    setup.argv0 = argv.at(0);
    setup.args.assign(argv.begin() + 1, argv.end());
    if (input) setup.feed = child::feed_once(*input);
    return child::run_child(binary_path, setup);
}

run_result run_on(const std::string& path) {
    return run_binary({"trelquin", path});
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes control bytes and bytes from 0x80 up visible in a failure message.
std::string visible(std::string_view s) {
    std::string v;
    for (unsigned char c : s) {
        if (c == '\r') {
            v += "\\r";
        } else if (c == '\n') {
            v += "\\n";
        } else if (c == '\\') {
            v += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            v += hex;
        } else {
            v += static_cast<char>(c);
        }
    }
    return v;
}

// Splits after every line feed; a last piece without one is kept as it is.
std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t lf = s.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? s.size() : lf + 1;
        lines.push_back(s.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Empty when equal; otherwise the first line that differs, both ways, with line counts.
std::string first_difference(std::string_view expected, std::string_view actual) {
    if (expected == actual) return {};
    std::vector<std::string_view> e = split_lines(expected), a = split_lines(actual);
    std::size_t i = 0;
    while (i < e.size() && i < a.size() && e[i] == a[i])
        ++i;
    std::ostringstream msg;
    msg << "output differs at line " << i + 1 << " (expected " << e.size() << " lines, got "
        << a.size() << ")\n";
    auto quoted = [](const std::vector<std::string_view>& lines, std::size_t k) {
        std::string q = "<end of output>";
        if (k < lines.size()) {
            q = "\"";
            q += visible(lines[k]);
            q += '"';
        }
        return q;
    };
    msg << "  expected: " << quoted(e, i) << "\n";
    msg << "  actual:   " << quoted(a, i) << "\n";
    return msg.str();
}

// Passes when the output is exactly the expected bytes; else shows the first differing line.
::testing::AssertionResult same_output(std::string_view expected, std::string_view actual) {
    std::string diff = first_difference(expected, actual);
    if (diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << diff;
}

// Turns a relative path into a test name: letters, digits and underscores only.
std::string test_name(const std::string& rel) {
    std::string name = rel;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// ---------------------------------------------------------------------------------------------
// Command line

const std::string usage_line_1 = "Trelquin\r\n";
const std::string usage_line_3 =
    "to convert file1.pov from pov format to file2.raw in raw format.\r\n";

std::string usage_for(const std::string& argv0) {
    return usage_line_1 + "Please use the command line: " + argv0 + " file1.pov >file2.raw\r\n" +
           usage_line_3;
}

std::string readable_scene() {
    return std::string(fixture_dir) + "/traced_run.pov";
}

struct usage_case {
    const char* label;
    std::vector<std::string> argv;
};

void PrintTo(const usage_case& c, std::ostream* os) {
    *os << "{";
    for (const std::string& a : c.argv)
        *os << " \"" << a << "\"";
    *os << " }";
}

class CliUsage : public ::testing::TestWithParam<usage_case> {};

TEST_P(CliUsage, PrintsTheThreeUsageLinesAndFails) {
    const usage_case& c = GetParam();
    run_result r = run_binary(c.argv);
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(visible(r.out), visible(usage_for(c.argv[0])));
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CliUsage,
    ::testing::Values(
        usage_case{"NoArgument", {"trelquin"}},
        usage_case{"NoArgumentWithPathAsName", {"/some/where/trelquin"}},
        usage_case{"TwoArgumentsFirstReadable", {"trelquin", readable_scene(), readable_scene()}},
        usage_case{"TwoArgumentsSecondMissing", {"trelquin", readable_scene(), "missing.raw"}},
        usage_case{"ThreeArguments", {"/usr/local/bin/trelquin", "a.pov", "b.pov", "c.pov"}},
        // Argument 0 is printed as text, never taken as a format.
        usage_case{"NameWithPercentSigns", {"tr%s%d%n%%elquin"}},
        usage_case{"NameWithBlanks", {"./my trelquin"}},
        usage_case{"EmptyName", {""}},  // the name as passed, even when empty
        usage_case{"EmptyArgumentsOnly", {"trelquin", "", ""}}),
    [](const ::testing::TestParamInfo<usage_case>& info) { return info.param.label; });

// An input that cannot be opened: the path it is given as, made in `dir`, or nothing with the
// reason in `skip` where this system cannot make it.
struct open_failure_case {
    const char* label;
    std::optional<std::string> (*path)(const scratch_dir& dir, std::string& skip);
};

void PrintTo(const open_failure_case& c, std::ostream* os) {
    *os << c.label;
}

const open_failure_case open_failures[] = {
    {"MissingFile",
     [](const scratch_dir& dir, std::string&) -> std::optional<std::string> {
         return (dir.path() / "no_such_scene.pov").string();
     }},
    {"EmptyPath",
     [](const scratch_dir&, std::string&) -> std::optional<std::string> { return ""; }},
    {"Directory",
     [](const scratch_dir& dir, std::string&) -> std::optional<std::string> {
         return dir.path().string();
     }},
    {"UnreadableFile",
     [](const scratch_dir& dir, std::string& skip) -> std::optional<std::string> {
#if defined(_WIN32)
         (void)dir;
         skip = "Windows has no mode 000: a file's owner can always read it";
         return std::nullopt;
#else
         if (geteuid() == 0) {
             skip = "running as root: a mode 000 file is still readable";
             return std::nullopt;
         }
         fs::path p = dir.write("locked.pov", "triangle { <1,2,3>, <4,5,6>, <7,8,9> }\n");
         chmod(p.c_str(), 0);
         return p.string();
#endif
     }},
};

class CliOpenFailure : public ::testing::TestWithParam<open_failure_case> {};

TEST_P(CliOpenFailure, IsReportedOnStandardError) {
    scratch_dir dir("cli");
    std::string skip;
    const std::optional<std::string> path = GetParam().path(dir, skip);
    if (!path) GTEST_SKIP() << skip;
    run_result r = run_on(*path);
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(visible(r.err), visible("Cannot open input file.\r\n"));
}

INSTANTIATE_TEST_SUITE_P(OpenFailures, CliOpenFailure, ::testing::ValuesIn(open_failures),
                         [](const ::testing::TestParamInfo<open_failure_case>& info) {
                             return info.param.label;
                         });

TEST(CliOpen, EmptyFileGivesNothingAndSucceeds) {
    scratch_dir dir("cli");
    run_result r = run_on(dir.write("empty.pov", ""));
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------------------------------------
// Windows: names in any script. The child gets its command line in UTF-16, and a name outside
// the ANSI code page must reach the file system as it is, neither lost nor taken for the
// nearest name the code page has.

#if defined(_WIN32)

std::string bytes_of(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

// The path of `name` in `dir`, in UTF-8 as the child's argument.
std::string path_in(const scratch_dir& dir, std::u8string_view name) {
    return bytes_of((dir.path() / fs::path(name)).u8string());
}

// Writes `bytes` to the file `name` in `dir`, checks that the directory holds that very name,
// and returns its path in UTF-8.
std::string write_named(const scratch_dir& dir, std::u8string_view name, std::string_view bytes) {
    const fs::path file = dir.path() / fs::path(name);
    {
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + bytes_of(file.u8string()));
    }
    bool found = false;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
        found = found || e.path().filename() == fs::path(name);
    if (!found) throw std::runtime_error("no file named " + bytes_of(name));
    return bytes_of(file.u8string());
}

struct wide_name_case {
    const char* label;
    std::u8string_view name;
};

void PrintTo(const wide_name_case& c, std::ostream* os) {
    *os << c.label;
}

class CliWideName : public ::testing::TestWithParam<wide_name_case> {};

TEST_P(CliWideName, ConvertsAsUnderAnAsciiName) {
    scratch_dir dir("cli");
    const std::string scene = read_file(readable_scene());
    const std::string expected = read_file(std::string(fixture_dir) + "/traced_run.raw");
    run_result ascii = run_on(dir.write("scene.pov", scene));
    ASSERT_TRUE(ascii.exited) << ascii.how();
    ASSERT_EQ(ascii.status, 0);
    ASSERT_TRUE(same_output(expected, ascii.out));
    run_result named = run_on(write_named(dir, GetParam().name, scene));
    ASSERT_TRUE(named.exited) << named.how();
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(visible(named.err), "");
    EXPECT_TRUE(same_output(ascii.out, named.out));
}

TEST_P(CliWideName, MissingFileIsReportedOnStandardError) {
    scratch_dir dir("cli");
    dir.write("scene.pov", read_file(readable_scene()));
    run_result r = run_on(path_in(dir, GetParam().name));
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(visible(r.err), visible("Cannot open input file.\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, CliWideName,
    ::testing::Values(wide_name_case{"Cyrillic", u8"\u0441\u0446\u0435\u043d\u0430.pov"},
                      wide_name_case{"Japanese", u8"\u5834\u9762.pov"},
                      wide_name_case{"Emoji", u8"scene-\U0001F3B2.pov"},
                      wide_name_case{"CyrillicWithBlanks",
                                     u8"\u043c\u043e\u044f "
                                     u8"\u0441\u0446\u0435\u043d\u0430.pov"},
                      wide_name_case{"WithinTheAnsiCodePage", u8"sc\u00e8ne.pov"}),
    [](const ::testing::TestParamInfo<wide_name_case>& info) { return info.param.label; });

// A missing file is not taken for the name the ANSI code page comes nearest to: "a.pov" for
// "\u0101.pov" (a with macron).
TEST(CliNames, MissingFileIsNotTakenForItsNearestAnsiName) {
    scratch_dir dir("cli");
    dir.write("a.pov", read_file(readable_scene()));
    run_result r = run_on(path_in(dir, u8"\u0101.pov"));
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(visible(r.err), visible("Cannot open input file.\r\n"));
}

// The usage text shows argument 0 as a narrow entry has it, in the ANSI code page: under code
// page 1252, e with grave is the byte E8 and a letter the code page lacks is a question mark.
TEST(CliNames, UsageShowsTheNameInTheAnsiCodePage) {
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
    const std::pair<std::u8string_view, std::string> names[] = {
        {u8"tr\u00e8lquin", "tr\xE8lquin"},
        {u8"\u0442\u0440\u0435\u043bquin", "????quin"},
        {u8"C:\\\u5834\\trelquin.exe", "C:\\?\\trelquin.exe"}};
    for (const auto& [name, shown] : names) {
        run_result r = run_binary({bytes_of(name)});
        ASSERT_TRUE(r.exited) << r.how();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(visible(r.out), visible(usage_for(shown)));
        EXPECT_EQ(r.err, "");
    }
}

#endif

// ---------------------------------------------------------------------------------------------
// Input paths and sources other than a .pov file

const std::string traced_triangle =
    "0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000\r\n";

TEST(CliInput, AnyExtensionOrNoneIsReadAllTheSame) {
    scratch_dir dir("cli");
    std::string scene = read_file(readable_scene());
    std::string expected = read_file(std::string(fixture_dir) + "/traced_run.raw");
    for (const char* name : {"scene.txt", "scene", "scene.raw", ".pov"}) {
        run_result r = run_on(dir.write(name, scene));
        ASSERT_TRUE(r.exited) << name << ": " << r.how();
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_TRUE(same_output(expected, r.out)) << name;
    }
}

TEST(CliInput, ReadsAPipeThroughDevStdin) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no path for standard input";
#endif
    std::string scene = read_file(readable_scene());
    std::string expected = read_file(std::string(fixture_dir) + "/traced_run.raw");
    run_result r = run_binary({"trelquin", "/dev/stdin"}, scene);
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_output(expected, r.out));
}

// Carriage returns are dropped wherever they stand, however long the run: a run far longer than
// any read block must neither end the input nor split the word around it.
TEST(CliInput, LongCarriageReturnRunsVanish) {
    const std::string crs(3 * 1024 * 1024 + 7, '\r');
    std::string scene = "triangle { <1,2,3>, <4,5,6>, <7,8,9> }\n" + crs + "tri" + crs +
                        "angle { <9,8,7>, <6,5,4>, <3" + crs + "2,2,1> }" + crs;
    scratch_dir dir("cli");
    run_result r = run_on(dir.write("crs.pov", scene));
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_output(
        "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 9.000000\r\n"
        "9.000000 8.000000 7.000000 6.000000 5.000000 4.000000 32.000000 2.000000 1.000000\r\n",
        r.out));
}

// ---------------------------------------------------------------------------------------------
// Fixtures: NAME.pov converts to exactly NAME.raw, status 0, nothing on standard error.

std::vector<std::string> list_fixtures() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(fixture_dir, ec)) {
        if (e.path().extension() == ".pov") names.push_back(e.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class CliFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(CliFixture, ConvertsToTheExpectedRawBytes) {
    const fs::path base = fs::path(fixture_dir) / GetParam();
    fs::path raw = base;
    raw += ".raw";
    ASSERT_TRUE(fs::exists(raw)) << "missing expected output " << raw;
    const std::string expected = read_file(raw);
    fs::path pov = base;
    pov += ".pov";
    run_result r = run_on(pov.string());
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(visible(r.err), "");
    EXPECT_TRUE(same_output(expected, r.out)) << "scene " << pov;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CliFixture, ::testing::ValuesIn(list_fixtures()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return test_name(info.param);
                         });

// The fixture directory must not be empty: an empty list would silently test nothing.
TEST(CliFixtureSet, FixturesArePresent) {
    EXPECT_GE(list_fixtures().size(), 10u) << "no fixtures found in " << fixture_dir;
    for (const std::string& name : list_fixtures()) {
        EXPECT_TRUE(fs::exists(fs::path(fixture_dir) / (name + ".raw")))
            << name << ".pov has no " << name << ".raw beside it";
    }
}

// ---------------------------------------------------------------------------------------------
// Well-formed output: what every conversion must look like, whatever the scene.

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One coordinate's number text: the "%f" form with six decimals, the shorter forms of 35 to 40
// digits before the point, the exponent form from 10 to the power 40, or a signed word.
bool is_number_text(std::string_view t) {
    if (t == "+INF" || t == "-INF" || t == "+NAN" || t == "-NAN") return true;
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    std::size_t e = t.find('e');
    if (e != std::string_view::npos) {
        std::string_view mant = t.substr(0, e), expo = t.substr(e + 1);
        if (mant.size() != 41 || mant[0] < '1' || mant[0] > '9' || mant[1] != '.' ||
            !all_digits(mant.substr(2)))
            return false;
        if (expo.size() < 3 || expo.size() > 4 || expo[0] != '+' || !all_digits(expo.substr(1)))
            return false;
        int power = std::atoi(std::string(expo.substr(1)).c_str());
        return power >= 40 && power <= 308;
    }
    std::size_t point = t.find('.');
    std::string_view whole = t.substr(0, point);
    if (!all_digits(whole) || (whole.size() > 1 && whole[0] == '0')) return false;
    if (point == std::string_view::npos) return whole.size() == 40;
    std::string_view decimals = t.substr(point + 1);
    std::size_t want = whole.size() <= 34 ? 6 : 40 - whole.size();
    return whole.size() < 40 && decimals.size() == want && all_digits(decimals);
}

bool is_triangle_line(std::string_view body) {
    int count = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t blank = body.find(' ', start);
        std::string_view piece = body.substr(
            start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
        if (!is_number_text(piece)) return false;
        ++count;
        if (blank == std::string_view::npos) break;
        start = blank + 1;
    }
    return count == 9;
}

// Empty when `out` is well formed; otherwise what is wrong, and where.
std::string check_well_formed(std::string_view out) {
    std::vector<std::string_view> lines = split_lines(out);
    bool previous_was_texture = false;
    std::string_view texture_before_last_triangle;  // text of the line right before it, if any
    bool last_triangle_had_line = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        std::string where = "line " + std::to_string(i + 1) + " \"" + visible(line) + "\": ";
        if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n")
            return where + "does not end in CR LF";
        std::string_view body = line.substr(0, line.size() - 2);
        if (body.find('\r') != std::string_view::npos || body.find('\n') != std::string_view::npos)
            return where + "holds a stray line end";
        if (is_triangle_line(body)) {
            last_triangle_had_line = previous_was_texture;
            previous_was_texture = false;
            continue;
        }
        if (previous_was_texture) return where + "a texture line after a texture line";
        if (body.find('\0') != std::string_view::npos) return where + "a texture line with a zero";
        // A triangle written right after its texture line leaves that text as the last one, so
        // the very next texture line cannot repeat it.
        if (last_triangle_had_line && i >= 2 && body == texture_before_last_triangle)
            return where + "repeats the texture of the triangle just written";
        texture_before_last_triangle = body;
        previous_was_texture = true;
        last_triangle_had_line = false;
    }
    if (previous_was_texture) return "the output ends with a texture line";
    return {};
}

// The checker itself, on outputs worked out by hand.
TEST(CliWellFormed, CheckerAcceptsAndRejectsByHandExamples) {
    const std::string tri =
        "0.000000 -0.000000 1.500000 -0.250000 10.000000 0.000001 -INF -NAN 250.000000\r\n";
    EXPECT_EQ(check_well_formed(""), "");
    EXPECT_EQ(check_well_formed(tri), "");
    EXPECT_EQ(check_well_formed("T1 \r\n" + tri + tri + "\r\n" + tri + "T1 \r\n" + tri), "");
    EXPECT_NE(check_well_formed("A\r\n1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0\r\n"), "");
    EXPECT_EQ(
        check_well_formed("1.000000000000000030000000000000000000000e+40 "
                          "-1.797693134862315710000000000000000000000e+308 "
                          "99999999999999996900000000000000000.00000 "
                          "1000000000000000000000000000000000000000 "
                          "999999999999999999999999999999999999.0000 0.000000 0.000000 0.000000 "
                          "0.000000\r\n"),
        "");
    EXPECT_NE(check_well_formed(tri.substr(0, tri.size() - 2) + "\n"), "");   // LF alone
    EXPECT_NE(check_well_formed(tri.substr(0, tri.size() - 2)), "");          // no line end
    EXPECT_NE(check_well_formed("T\r\n"), "");                                // texture last
    EXPECT_NE(check_well_formed("T\r\nU\r\n" + tri), "");                     // two in a row
    EXPECT_NE(check_well_formed("T\r\n" + tri + "T\r\n" + tri), "");          // repeated text
    EXPECT_NE(check_well_formed("1 2 3\r\n" + tri + "1 2 3\r\n" + tri), "");  // repeated text
    EXPECT_NE(check_well_formed("0.000000 0.000000\r\n"), "");  // a texture line, then nothing
    EXPECT_NE(check_well_formed("A\r\n0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
                                "0.000000 0.000000 0.000000 0.000000\r\n"),
              "");  // ten numbers are no triangle line
    EXPECT_NE(check_well_formed("A\r\n0.00000 0.000000 0.000000 0.000000 0.000000 0.000000 "
                                "0.000000 0.000000 0.000000\r\n"),
              "");  // five decimals
    EXPECT_NE(check_well_formed("A\r\n00.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
                                "0.000000 0.000000 0.000000\r\n"),
              "");  // a leading zero
}

// ---------------------------------------------------------------------------------------------
// Corpus of real scenes

std::vector<std::string> list_corpus() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const char* sub : {"", "wrappers"}) {
        fs::path dir = fs::path(corpus_dir) / sub;
        for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
            std::string ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".pov" || ext == ".inc"))
                files.push_back((fs::path(sub) / e.path().filename()).string());
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) files.push_back("");  // one visible skip instead of no test at all
    return files;
}

class CliCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(CliCorpus, ConvertsToWellFormedOutput) {
    if (GetParam().empty()) GTEST_SKIP() << "corpus not found at " << corpus_dir;
    const std::string path = (fs::path(corpus_dir) / GetParam()).string();
    run_result r = run_on(path);
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(visible(r.err), "");
    std::string problem = check_well_formed(r.out);
    EXPECT_TRUE(problem.empty()) << "scene " << path << ": " << problem;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CliCorpus, ::testing::ValuesIn(list_corpus()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param.empty() ? std::string("CorpusMissing")
                                                       : test_name(info.param);
                         });

}  // namespace
