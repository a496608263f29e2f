#pragma once
// What a Coming Soon render is asked to draw: the folder, whether the run
// forces its layout (the render refuses without it), the size, the looks, the
// first wait and the wait after each layout switch. The root reads it from
// the render's switches (ComingSoonRenderVerify).
#include <string>
#include <vector>

namespace orlen {

struct ComingSoonRenderRequest {
    std::string dir;
    bool layoutForced = false;
    double width = 1920, height = 1080;
    std::vector<std::string> looks{"dark", "light"};
    double settle = 10;
    // The wait after each layout switch (a test shortens it).
    double layoutWait = 2;
};

}  // namespace orlen
