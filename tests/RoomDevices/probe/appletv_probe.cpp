// Browses "_companion-link._tcp" through avahi-daemon until it has seen the
// given number of services (or the time-out), then prints each one found and
// the Apple TVs the hub makes of them, in name order.
// usage: appletv_probe <count> <seconds>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/MainQueue.hpp"
#include "RoomDevices/AvahiServiceBrowse.hpp"

using namespace orlen;

int main(int argc, char** argv) {
    const std::size_t want = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 1;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    AvahiServiceBrowse browse(DeviceHub::appleTVService);
    std::vector<ServiceBrowse::Found> seen;
    int changes = 0;
    browse.start([&](std::vector<ServiceBrowse::Found> all) {
        seen = std::move(all);
        ++changes;
    });
    const bool all = MainQueue::runUntil([&] { return seen.size() >= want; }, seconds);
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& s : seen) std::printf("found %s model=%s\n", s.name.c_str(), s.model ? s.model->c_str() : "none");
    for (const auto& [id, name] : DeviceHub::appleTVs(seen)) std::printf("appleTV %s %s\n", id.c_str(), name.c_str());
    std::printf("%s\n", all ? "done" : "timed out");
    return all ? 0 : 1;
}
