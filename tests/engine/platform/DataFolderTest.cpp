// Finding the game's data: beside the program first, passing over folders without it, and a clear
// refusal when it is nowhere.
#include "engine/platform/DataFolder.h"
#include "support/RunProcess.h"
#include "support/TraceLog.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sl {
namespace {

namespace fs = std::filesystem;

// An install tree under `root`: the program in games/, share/snowline with its course file and sounds folder
// as asked.
std::string MakeTree(const test::TempDir& root, bool course, bool sounds) {
    fs::path data = root.path / "share" / "snowline";
    fs::create_directories(root.path / "games");
    fs::create_directories(data);
    if (course) {
        fs::create_directories(data / "course");
        root.File("share/snowline/course/course.json", "{}");
    }
    if (sounds) fs::create_directories(data / "sounds");
    return (root.path / "games" / "snowline").string();
}

TEST(DataFolder, TheFolderBesideTheProgramComesBeforeTheBuildTree) {
    test::TempDir root;
    std::string exe = MakeTree(root, true, true);
    std::string want = (root.path / "share" / "snowline").string();
    std::vector<std::string> dirs = DataFolder::Candidates(exe);
    ASSERT_FALSE(dirs.empty());
    EXPECT_EQ(dirs.front(), want);
    std::string error;
    EXPECT_EQ(DataFolder::Find(exe, error), want) << error;
}

TEST(DataFolder, AFolderMissingPartOfTheDataIsPassedOver) {
    for (bool course : {false, true}) {
        test::TempDir root;
        std::string exe = MakeTree(root, course, !course);
        EXPECT_FALSE(DataFolder::Holds((root.path / "share" / "snowline").string()));
        std::string error;
        EXPECT_EQ(DataFolder::Find(exe, error), SNOWLINE_ASSET_DIR) << "the build tree's assets come next";
    }
}

TEST(DataFolder, NoDataAnywhereIsAClearMessageAndExitOne) {
    test::TempDir empty;
    test::ProcessResult r = test::RunCommand("SNOWLINE_ASSETS=" + empty.str() + " " SNOWLINE_BINARY +
                                             " --headless --seconds 1 --data-dir " + empty.str() + "/d");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("cannot find the game's data"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(empty.str()), std::string::npos) << "names where it looked: " << r.output;
    EXPECT_FALSE(fs::exists(empty.path / "d" / "snowline.db")) << "nothing is written before the refusal";
}

} // namespace
} // namespace sl
