#include "Platform/RootInstance.hpp"

#include <cstdlib>

#include "Platform/Log.hpp"

namespace orlen::detail {

void rootInstanceMissing(const char* name) {
    Log::line(std::string("ORLEN_ROOT: ") + name + " was used before the application made it");
    std::abort();
}

}  // namespace orlen::detail
