/*
 * Looks both switches up in the map it is given, so the process environment itself is not read
 * here.
 */
#include "WatchingVerify/WatchingVerify.hpp"

namespace orlen {

WatchingVerify WatchingVerify::read(const EnvMap& environment) {
    WatchingVerify v;
    v.recentFixtures = lookup(environment, recentVariable) == "1";
    if (auto it = environment.find(scrollVariable); it != environment.end()) v.scrollTarget = it->second;
    return v;
}

}  // namespace orlen
