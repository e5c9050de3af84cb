// The output file: nothing in place until commit, then the whole file, replacing what was there;
// a file not committed leaves nothing behind; the material file's name.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "../scratch_dir.hpp"

#include "mesh/failure.hpp"
#include "mesh/output_file.hpp"
#include "platform/platform.hpp"

namespace {

namespace fs = std::filesystem;
using namespace trelquin::mesh;

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t files_in(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(OutputFile, InPlaceOnlyOnceCommittedReplacingTheOldFile) {
    scratch_dir dir("mesh-output");
    const std::string path = dir.write("out.stl", "old");
    dir.write("out.stl.tmp", "someone else's");  // taken: the next name is used
    {
        output_file out(path);
        ASSERT_TRUE(trelquin::platform::write_all(out.handle(), "new bytes", 9));
        EXPECT_EQ(contents(path), "old");
        EXPECT_EQ(files_in(dir.path()), 3u);
        out.commit();
    }
    EXPECT_EQ(contents(path), "new bytes");
    EXPECT_EQ(contents(dir.path() / "out.stl.tmp"), "someone else's");
    EXPECT_EQ(files_in(dir.path()), 2u);
}

TEST(OutputFile, NotCommittedLeavesNothing) {
    scratch_dir dir("mesh-output");
    {
        output_file out((dir.path() / "out.obj").string());
        ASSERT_TRUE(trelquin::platform::write_all(out.handle(), "half", 4));
    }
    EXPECT_EQ(files_in(dir.path()), 0u);
}

TEST(OutputFile, AFolderThatIsNotThereCannotBeCreated) {
    scratch_dir dir("mesh-output");
    try {
        output_file out((dir.path() / "no" / "out.obj").string());
        ADD_FAILURE() << "created";
    } catch (const failure& f) {
        EXPECT_EQ(f.what, failure::kind::cannot_create);
        EXPECT_NE(f.error, 0);
    }
}

TEST(OutputFile, TheMaterialFileBesideTheObj) {
    EXPECT_EQ(material_path("scene.obj"), "scene.mtl");
    EXPECT_EQ(material_path("a.b/Scene.OBJ"), "a.b/Scene.mtl");
    EXPECT_EQ(material_path("scene.mesh"), "scene.mesh.mtl");
    EXPECT_EQ(material_path("scene"), "scene.mtl");
    EXPECT_EQ(file_name("a.b/c/scene.mtl"), "scene.mtl");
    EXPECT_EQ(file_name("scene.mtl"), "scene.mtl");
}

}  // namespace
