// libFuzzer harness of trelquin-mesh: arbitrary bytes as raw triangle text, converted into each
// format, with the checks that hold whatever the input is. Any fault aborts with a message.
//
// - the lines come out the same (kind, number, text, words and values) whether the input is
//   handed over in pieces of 1 to 700 bytes into a reader of 16-byte blocks or whole;
// - a conversion either fails on a line the reader also fails on, or gives, for every format,
//   a file of the shape its counts say: STL 84 bytes and 50 a triangle with the count in its
//   header, OBJ an "f" line a triangle, PLY the header's face count, and --summary's counts
//   in order (a triangle at the origin has no area).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/byte_sink.hpp"
#include "mesh/command_line.hpp"
#include "mesh/convert.hpp"
#include "mesh/failure.hpp"
#include "mesh/obj_writer.hpp"
#include "mesh/ply_writer.hpp"
#include "mesh/raw_reader.hpp"
#include "mesh/stl_writer.hpp"
#include "platform/platform.hpp"

namespace {

using namespace trelquin::mesh;
namespace platform = trelquin::platform;

[[noreturn]] void fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "\n*** invariant broken: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

class piece_source final : public byte_source {
  public:
    piece_source(std::string_view data, std::uint32_t seed) : data_(data), state_(seed | 1) {}
    std::size_t read(unsigned char* buffer, std::size_t capacity) override {
        std::size_t n = data_.size();
        if (state_ != 0) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 17;
            state_ ^= state_ << 5;
            n = (state_ % 8 == 0) ? 1 : state_ % 700 + 1;
        }
        n = std::min({n, capacity, data_.size()});
        std::memcpy(buffer, data_.data(), n);
        data_.remove_prefix(n);
        return n;
    }
    void whole() { state_ = 0; }

  private:
    std::string_view data_;
    std::uint32_t state_;
};

struct line_record {
    raw_line::kind what;
    std::uint64_t number;
    std::string text;
    std::vector<std::string> words;
    std::vector<double> values;
    bool operator==(const line_record& o) const {
        if (what != o.what || number != o.number || text != o.text || words != o.words)
            return false;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (std::memcmp(&values[i], &o.values[i], sizeof(double)) != 0) return false;
        return true;
    }
};

// Every line, and the line of the failure (0: none).
std::vector<line_record> lines_of(byte_source& in, std::size_t block, std::uint64_t& failed) {
    std::vector<line_record> lines;
    failed = 0;
    raw_reader reader(in, block);
    raw_line line;
    try {
        while (reader.next(line)) {
            line_record r{line.what, line.number, std::string(line.text), {}, {}};
            if (line.what == raw_line::kind::triangle)
                for (std::size_t i = 0; i < 9; ++i) {
                    r.words.emplace_back(line.triangle.words[i]);
                    r.values.push_back(line.triangle.values[i]);
                }
            lines.push_back(std::move(r));
        }
    } catch (const failure& f) {
        if (f.what != failure::kind::bad_line || f.line == 0 || f.detail.empty())
            fault("a reader failure that is not a bad line");
        failed = f.line;
    }
    return lines;
}

struct scratch {
    int handle;
    scratch() : handle(platform::create_scratch_file(nullptr).handle) {
        if (handle < 0) fault("no scratch file");
    }
    ~scratch() { platform::close_file(handle); }
    std::string bytes() const {
        platform::rewind_file(handle);
        std::string all;
        unsigned char block[65536];
        for (std::ptrdiff_t n; (n = platform::read_input(handle, block, sizeof block)) > 0;)
            all.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(n));
        return all;
    }
};

std::uint32_t u32_at(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// Converts into one format; false when the input failed (on the line the reader failed on).
bool convert_into(std::string_view data, mesh_format format, std::uint64_t failed_line,
                  summary& counts, std::string& bytes) {
    scratch out, faces;
    byte_sink sink(out.handle);
    piece_source source(data, 7);
    texture_table textures;
    try {
        if (format == mesh_format::stl) {
            stl_writer w(sink);
            counts = convert_lines(source, &w, textures, 4096);
        } else if (format == mesh_format::obj) {
            obj_writer w(sink, "x.mtl");
            counts = convert_lines(source, &w, textures, 4096);
            write_materials(sink, textures);
        } else {
            ply_writer w(sink, faces.handle);
            counts = convert_lines(source, &w, textures, 4096);
        }
    } catch (const failure& f) {
        if (f.what != failure::kind::bad_line || f.line != failed_line)
            fault("the conversion fails other than the reader");
        return false;
    }
    if (failed_line != 0) fault("the conversion takes a line that the reader refuses");
    bytes = out.bytes();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    piece_source whole(text, 1);
    whole.whole();
    std::uint64_t failed = 0, failed_pieces = 0;
    const std::vector<line_record> lines = lines_of(whole, 4096, failed);
    piece_source pieces(text, static_cast<std::uint32_t>(size) * 2654435761u);
    const std::vector<line_record> in_pieces = lines_of(pieces, 16, failed_pieces);
    if (lines != in_pieces || failed != failed_pieces)
        fault("the lines differ with the pieces and blocks they come in");

    std::uint64_t triangles = 0;
    for (const line_record& l : lines)
        if (l.what == raw_line::kind::triangle) ++triangles;

    summary counts;
    std::string bytes;
    if (convert_into(text, mesh_format::stl, failed, counts, bytes)) {
        if (counts.triangles != triangles) fault("the summary counts other triangles");
        if (counts.at_origin > counts.zero_area || counts.zero_area > counts.triangles)
            fault("the summary's counts are out of order");
        if (bytes.size() != 84 + 50 * triangles || u32_at(bytes, 80) != triangles)
            fault("an STL file of another size or count", std::to_string(bytes.size()));
    }
    if (convert_into(text, mesh_format::obj, failed, counts, bytes)) {
        std::uint64_t faces = 0;
        for (std::size_t at = 0; (at = bytes.find("\nf ", at)) != std::string::npos; ++at)
            ++faces;
        if (faces != triangles) fault("an OBJ file of another face count");
    }
    if (convert_into(text, mesh_format::ply, failed, counts, bytes)) {
        const std::string face_line = "\nelement face " + std::to_string(triangles) + "\n";
        const std::size_t end = bytes.find("end_header\n");
        if (end == std::string::npos || bytes.find(face_line) > end)
            fault("a PLY header of another face count");
        if (bytes.size() < end + 11 + 13 * triangles) fault("a PLY file too short for its faces");
        if (triangles != 0 && bytes[end + 11] == '\n') fault("a line feed first after the header");
    }
    return 0;
}
