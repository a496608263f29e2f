#pragma once
// The process entry: the launch gate, the test-instance shield, the tool
// dispatch, then the application.
#include <filesystem>
#include <string>
#include <vector>

namespace orlen {

struct OrlenMain {
    static int main(int argc, char** argv);
    // The install folder this program runs from (the folder above bin/).
    static std::filesystem::path bundlePath();
};

}  // namespace orlen
