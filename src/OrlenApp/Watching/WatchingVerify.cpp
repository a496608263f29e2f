/*
 * Reads the history's verification switch; an unset variable leaves it off.
 */
#include "Watching/WatchingVerify.hpp"

namespace orlen {

WatchingVerify WatchingVerify::read(const EnvMap& environment) {
    WatchingVerify v;
    v.recentFixtures = lookup(environment, recentVariable) == "1";
    return v;
}

}  // namespace orlen
