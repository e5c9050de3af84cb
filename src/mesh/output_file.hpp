// An output file made whole before anyone sees it. For a path, the bytes go to a temporary
// file beside it (the path with ".tmp", or ".N.tmp", added), which commit() renames into place
// and which is removed when the conversion fails. For "-", they go to a scratch file in the
// system's folder of temporary files, which commit() copies to standard output: a failed run
// writes nothing there.
#pragma once

#include <string>

namespace trelquin::mesh {

class output_file {
  public:
    // Throws a cannot_create failure; `shown` names the file in failures (empty: OUTPUT).
    explicit output_file(std::string path, std::string shown = {});
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    int handle() const { return handle_; }
    const std::string& shown() const { return shown_; }

    // Puts the finished file into place (renamed over an existing one, or copied to standard
    // output); throws a cannot_write or cannot_replace failure.
    void commit();

  private:
    void close_handle();

    std::string path_, shown_, temporary_;
    int handle_ = -1;
    bool committed_ = false;
};

// The material file that goes with the OBJ file `obj_path`: its extension .obj (any case)
// replaced by .mtl, or .mtl added when it has another. And the name an OBJ file gives it: the
// same without its folders.
std::string material_path(const std::string& obj_path);
std::string file_name(const std::string& path);

}  // namespace trelquin::mesh
