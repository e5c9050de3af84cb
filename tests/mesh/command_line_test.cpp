// The command line: operands, options anywhere before "--", the format from --format or the
// extension, and what is refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/command_line.hpp"

namespace {

using namespace trelquin::mesh;

TEST(CommandLine, ConversionsAndTheirFormat) {
    struct ok_case {
        std::vector<std::string> args;
        mesh_format format;
        std::string input, output;
        bool summary;
    };
    const std::vector<ok_case> cases = {
        {{"a.raw", "b.obj"}, mesh_format::obj, "a.raw", "b.obj", false},
        {{"a.raw", "B.STL"}, mesh_format::stl, "a.raw", "B.STL", false},
        {{"-", "dir.x/b.Ply"}, mesh_format::ply, "-", "dir.x/b.Ply", false},
        {{"--format", "stl", "-", "-"}, mesh_format::stl, "-", "-", false},
        {{"a", "--format=ply", "b.obj"}, mesh_format::ply, "a", "b.obj", false},
        {{"a", "b.ply", "--summary"}, mesh_format::ply, "a", "b.ply", true},
        {{"--", "--summary", "-x.obj"}, mesh_format::obj, "--summary", "-x.obj", false},
    };
    for (const ok_case& c : cases) {
        const command cmd = read_command_line(c.args);
        ASSERT_EQ(cmd.what, command::kind::convert) << c.args[0] << ": " << cmd.error;
        EXPECT_EQ(cmd.format, c.format) << c.args[0];
        EXPECT_EQ(cmd.input, c.input);
        ASSERT_TRUE(cmd.output.has_value());
        EXPECT_EQ(*cmd.output, c.output);
        EXPECT_EQ(cmd.summary, c.summary);
    }
}

TEST(CommandLine, ASummaryAloneHasNoOutput) {
    const command cmd = read_command_line({"--summary", "scene.raw"});
    EXPECT_EQ(cmd.what, command::kind::convert);
    EXPECT_EQ(cmd.input, "scene.raw");
    EXPECT_FALSE(cmd.output.has_value());
}

TEST(CommandLine, HelpAndVersionWinOverTheRest) {
    EXPECT_EQ(read_command_line({"a", "--help", "--bad"}).what, command::kind::help);
    EXPECT_EQ(read_command_line({"-h"}).what, command::kind::help);
    EXPECT_EQ(read_command_line({"--version", "x"}).what, command::kind::version);
    EXPECT_EQ(read_command_line({"--", "--help", "a.obj"}).what, command::kind::convert);
}

TEST(CommandLine, WhatIsRefusedAndWhy) {
    struct wrong_case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<wrong_case> cases = {
        {{}, "INPUT and OUTPUT are needed"},
        {{"a.raw"}, "INPUT and OUTPUT are needed"},
        {{"a", "b.obj", "c"}, "too many operands"},
        {{"a", "b.obj", "--colour"}, "unknown option '--colour'"},
        {{"-x", "a", "b.obj"}, "unknown option '-x'"},
        {{"a", "b.obj", "--format"}, "--format needs obj, stl or ply"},
        {{"--format", "OFF", "a", "b"}, "unknown format 'OFF': obj, stl or ply"},
        {{"a", "b.off"},
         "cannot tell the format of 'b.off' from its extension: give --format "
         "obj, stl or ply"},
        {{"a", "obj"},
         "cannot tell the format of 'obj' from its extension: give --format obj, "
         "stl or ply"},
        {{"a", "-"}, "standard output has no extension: give --format obj, stl or ply"},
        {{"--format", "obj", "a", ""}, "an empty path"},
        {{"--summary", ""}, "an empty path"},
    };
    for (const wrong_case& c : cases) {
        const command cmd = read_command_line(c.args);
        EXPECT_EQ(cmd.what, command::kind::wrong);
        EXPECT_EQ(cmd.error, c.error);
    }
}

}  // namespace
