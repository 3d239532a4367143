// Screenshots are whole PNGs or nothing: written under a temporary name, then renamed.
#include "engine/render/Screenshot.h"
#include "support/RenderTestSupport.h"
#include "support/TraceLog.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sl {
namespace {

TEST(Screenshot, WritesThePixelsTopRowFirst) {
    test::TempDir dir;
    // 2x2, bottom row first as GL reads it: bottom red, green; top blue, white.
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::string path = dir.str() + "/shot.png", error;
    ASSERT_TRUE(WritePng(path, 2, 2, px, error)) << error;
    test::Picture pic;
    ASSERT_TRUE(test::LoadPng(path, pic));
    ASSERT_EQ(pic.width, 2);
    EXPECT_EQ(pic.At(0, 0), glm::vec3(0, 0, 1));
    EXPECT_EQ(pic.At(1, 0), glm::vec3(1, 1, 1));
    EXPECT_EQ(pic.At(0, 1), glm::vec3(1, 0, 0));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(Screenshot, AFailedWriteSaysWhyAndLeavesNothingBehind) {
    test::TempDir dir;
    std::vector<uint8_t> px(16, 255);
    std::string error;
    EXPECT_FALSE(WritePng(dir.str() + "/missing/folder/shot.png", 2, 2, px, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(WritePng(dir.str() + "/short.png", 4, 4, px, error)) << "fewer pixels than the size says";
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));

    // An existing picture is replaced only by a complete one.
    std::string path = dir.str() + "/keep.png";
    ASSERT_TRUE(WritePng(path, 2, 2, px, error));
    auto before = std::filesystem::file_size(path);
    EXPECT_FALSE(WritePng(path, 4, 4, px, error));
    EXPECT_EQ(std::filesystem::file_size(path), before);
}

TEST(Screenshot, ThroughALinkThePictureGoesToTheFileItNames) {
    test::TempDir dir;
    std::vector<uint8_t> px(16, 255);
    std::string error;
    const auto link = dir.path / "shot.png";
    std::filesystem::create_symlink("pictures-shot.png", link);
    ASSERT_TRUE(WritePng(link.string(), 2, 2, px, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    test::Picture pic;
    EXPECT_TRUE(test::LoadPng((dir.path / "pictures-shot.png").string(), pic));
}

} // namespace
} // namespace sl
