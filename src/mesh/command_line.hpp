// The command line of trelquin-mesh:
//   trelquin-mesh [--format obj|stl|ply] [--summary] INPUT OUTPUT
//   trelquin-mesh --summary INPUT
//   trelquin-mesh --help | --version
// Options may stand anywhere before "--"; "-" is an operand (standard input or output). The
// format comes from --format, else from OUTPUT's extension (.obj, .stl, .ply, any case).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelquin::mesh {

enum class mesh_format { obj, stl, ply };

struct command {
    enum class kind { convert, help, version, wrong };
    kind what = kind::convert;
    mesh_format format = mesh_format::obj;
    bool summary = false;
    std::string input;
    std::optional<std::string> output;  // none: --summary alone
    std::string error;                  // for wrong: what is wrong
};

// `arguments` without argument 0.
command read_command_line(const std::vector<std::string>& arguments);

std::optional<mesh_format> format_of_extension(std::string_view path);

// The text of --help and of --version.
std::string help_text();
std::string version_text();

}  // namespace trelquin::mesh
