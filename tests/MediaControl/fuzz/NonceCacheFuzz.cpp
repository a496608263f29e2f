// libFuzzer target: the verifier's nonce record driven by a script of
// nonces from four devices at times that mostly go forward and sometimes back
// (a wall clock set back), under a window, a cap and a protected age the
// script chooses. A device's record never holds more than the cap; a nonce
// is admitted again only after the record could have forgotten it (the
// clock has reached the window or the protected age past its admission);
// and a nonce never seen is refused only when the record is full.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "MediaControl/NonceCache.hpp"
#include "../../support/FuzzScript.hpp"

using namespace orlen;

namespace {

struct Admitted {
    double at;
    double latestSince;  // the latest clock reading of the device's calls since (only they forget)
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::FuzzScript script{data, size};
    const double window = 1 + script.next() % 120;
    const std::size_t cap = 1 + script.next() % 48;
    const double protectedAge = script.next() % 60;
    NonceCache cache(window, cap, protectedAge);
    const double forgetAfter = std::min(window, protectedAge);

    double now = 1.7e9;
    std::map<std::string, std::map<std::string, Admitted>> admitted;  // by device, then nonce
    while (!script.done()) {
        const std::uint8_t op = script.next();
        const std::uint8_t arg = script.next();
        if (op & 0x80)
            now -= (op & 0x7F) * 0.25;  // the clock set back
        else
            now += (op & 0x7F) * 0.5;
        const std::string device = "device-" + std::to_string(arg % 4);
        const std::string nonce = "n" + std::to_string(arg / 4 % 32);
        auto& record = admitted[device];
        for (auto& [n, a] : record) a.latestSince = std::max(a.latestSince, now);
        const bool fresh = cache.admit(device, nonce, now);
        if (cache.count(device) > cap) __builtin_trap();

        auto seen = record.find(nonce);
        if (fresh) {
            if (seen != record.end() && seen->second.latestSince - seen->second.at < forgetAfter) __builtin_trap();
            record[nonce] = {now, now};
        } else if (seen == record.end() && cache.count(device) != cap) {
            __builtin_trap();  // refused a nonce it never saw while it had room
        }
    }
    return 0;
}
