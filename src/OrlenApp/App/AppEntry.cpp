// The application library's one entry point: the player program loads this
// library for a windowed launch and calls it with its arguments, once the
// launch gate, the test-instance shield and the tool dispatch are done.
#include <string>
#include <vector>

#include "App/OrlenApp.hpp"

extern "C" __attribute__((visibility("default"))) int orlen_app_run(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    orlen::OrlenApp app(std::move(args));
    return app.run();
}
