#pragma once
// The stream logins' review pictures: the rows as the render shows them,
// under their section title, then the entry sheet empty and filled in after a
// failed save, each light and dark ("stream-logins-rows-light.png"...).
#include <filesystem>
#include <iosfwd>

#include "SchemeShot/SchemeShot.hpp"

namespace orlen {

class Defaults;

struct StreamLoginSnapshot {
    static constexpr int shotWidth = 560;
    // Touches no keyring; each path written goes to `out`. 0, or the first
    // failure.
    static int write(const std::filesystem::path& folder, Defaults& preferences, const SchemeShot::Writer& write,
                     std::ostream& out);
};

}  // namespace orlen
