// The graphics-device rule over device folders laid out as /dev is.
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/GraphicsDevice.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

TEST(GraphicsDevice, FindsADrmNodeOrNvidiaControlAndNothingElse) {
    struct Case {
        const char* what;
        // A name ending in a slash becomes an empty folder, the others plain files. No real device
        // nodes are made, so the rule has to go by names and not by file type.
        std::vector<const char*> files;  // relative to the device folder
        bool expected;
    };
    const std::vector<Case> cases{
        {"no dri folder", {"null", "tty0"}, false},
        {"empty dri folder", {"dri/"}, false},
        {"dri with only its by-path links", {"dri/by-path/"}, false},
        {"a primary node", {"dri/card0"}, true},
        {"a render node alone", {"dri/renderD128"}, true},
        {"NVIDIA's control device", {"nvidiactl"}, true},
        {"an NVIDIA device node is not the control device", {"nvidia0"}, false},
    };
    for (const auto& c : cases) {
        // Has to come back empty each round although the name repeats: a leftover nvidiactl would
        // turn the last case true.
        auto folder = test::freshFolder("dev");
        for (const char* file : c.files) {
            std::filesystem::path path = folder / file;
            if (std::string_view(file).ends_with('/')) {
                std::filesystem::create_directories(path);
            } else {
                // For a bare name such as "null" the parent is the device folder itself, and
                // creating a folder that exists does nothing.
                std::filesystem::create_directories(path.parent_path());
                std::ofstream(path).put('\n');
            }
        }
        EXPECT_EQ(GraphicsDevice::present(folder), c.expected) << c.what;
    }
    EXPECT_FALSE(GraphicsDevice::present(test::freshFolder("dev") / "missing")) << "an unreadable folder";
}

}  // namespace
}  // namespace orlen
