/*
 * Turns the arguments into one command value and supplies the help and version texts. A single
 * pass sorts arguments into options and operands, and the operands are judged after it, so options
 * may also follow the paths. A mistake comes back as a command of kind wrong with its sentence in
 * error, and the caller does the printing.
 */
#include "mesh/command_line.hpp"

#include <cctype>

namespace trelquin::mesh {

namespace {

// Matches lower case alone: "--format OBJ" is refused, while format_of_extension lowers its text
// before asking here.
std::optional<mesh_format> format_named(std::string_view name) {
    if (name == "obj") return mesh_format::obj;
    if (name == "stl") return mesh_format::stl;
    if (name == "ply") return mesh_format::ply;
    return std::nullopt;
}

command wrong(std::string error) {
    command c;
    c.what = command::kind::wrong;
    c.error = std::move(error);
    return c;
}

}  // namespace

// Looks at the last four bytes: "a.STL" gives stl, while "-" is too short and gives nothing.
std::optional<mesh_format> format_of_extension(std::string_view path) {
    if (path.size() < 4 || path[path.size() - 4] != '.') return std::nullopt;
    std::string extension;
    // The cast matters because tolower is undefined for negative values other than EOF, and a byte
    // of a non-ASCII path is negative where char is signed.
    for (char c : path.substr(path.size() - 3))
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return format_named(extension);
}

command read_command_line(const std::vector<std::string>& arguments) {
    command c;
    std::optional<mesh_format> format;
    std::vector<std::string> operands;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // After "--" everything lands here, so "-- -x.obj" can name a file that begins with a
        // dash. An empty argument lands here too and is refused after the loop.
        if (!options || a == "-" || a.empty() || a[0] != '-') {
            operands.push_back(a);
        } else if (a == "--") {
            options = false;
        } else if (a == "--help" || a == "-h") {
            c.what = command::kind::help;
            // Returns at once, so mistakes further along are not reported; one that came earlier
            // has already returned.
            return c;
        } else if (a == "--version") {
            c.what = command::kind::version;
            return c;
        } else if (a == "--summary") {
            c.summary = true;
        } else if (a == "--format" || a.rfind("--format=", 0) == 0) {
            std::string name;
            if (a == "--format") {
                if (i + 1 == arguments.size()) return wrong("--format needs obj, stl or ply");
                // Takes the next argument whatever it looks like: "--format --summary" fails as
                // the unknown format '--summary'.
                name = arguments[++i];
            } else {
                // 9 is the length of "--format="; with nothing after it the name is empty and is
                // refused below.
                name = a.substr(9);
            }
            format = format_named(name);
            if (!format) return wrong("unknown format '" + name + "': obj, stl or ply");
        } else {
            return wrong("unknown option '" + a + "'");
        }
    }
    for (const std::string& operand : operands)
        if (operand.empty()) return wrong("an empty path");
    // One path is enough with --summary alone. The output stays unset, which run_command takes to
    // mean that no file is written; a --format given as well has no effect.
    if (operands.size() == 1 && c.summary) {
        c.input = operands[0];
        return c;
    }
    if (operands.size() != 2)
        return wrong(operands.size() < 2 ? "INPUT and OUTPUT are needed" : "too many operands");
    c.input = operands[0];
    c.output = operands[1];
    // The extension is consulted only without --format, so "--format ply a.obj b.stl" writes PLY.
    if (!format) format = format_of_extension(*c.output);
    if (!format)
        return wrong(*c.output == "-"
                         ? "standard output has no extension: give --format obj, stl or ply"
                         : "cannot tell the format of '" + *c.output +
                               "' from its extension: give --format obj, stl or ply");
    c.format = *format;
    return c;
}

std::string help_text() {
    return "Usage: trelquin-mesh [--format obj|stl|ply] [--summary] INPUT OUTPUT\n"
           "       trelquin-mesh --summary INPUT\n"
           "Convert raw triangles, such as trelquin's output, into Wavefront OBJ, binary STL\n"
           "or binary PLY.\n"
           "\n"
           "  INPUT, OUTPUT    paths; - is standard input or standard output\n"
           "  --format FORMAT  obj, stl or ply; without it OUTPUT's extension tells\n"
           "  --summary        write what the input held to standard error\n"
           "  --help           show this text and exit\n"
           "  --version        show the version and exit\n"
           "\n"
           "OBJ and PLY share the vertices whose coordinate texts are the same. An OBJ file\n"
           "gets its materials, one for each texture text, in a .mtl file beside it (none\n"
           "when OUTPUT is -). Nothing is written unless the whole input converts.\n"
           "Example: trelquin scene.pov | trelquin-mesh - scene.obj\n";
}

std::string version_text() {
    return "trelquin-mesh " TRELQUIN_MESH_VERSION "\n";
}

}  // namespace trelquin::mesh
