#pragma once
// The verifier's replay record: per device, the nonces admitted within the
// replay window, in memory only.
//
// A device's record holds at most `cap` nonces. When it is full the oldest are
// dropped down to three quarters of the cap, but never one younger than
// `protectedAge` (twice the verifier's clock window): a nonce that young could
// still come back inside the clock window, so forgetting it would reopen the
// replay. When young nonces alone fill the record, a new nonce is refused as a
// replay until some age out.
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orlen {

class NonceCache {
public:
    NonceCache(double window, std::size_t cap, double protectedAge);

    // True when `nonce` is new for `device` (it is then recorded at `at`);
    // false for a replay or when the record is full of young nonces. Either
    // way the device's nonces at least `window` seconds old are forgotten.
    bool admit(const std::string& device, const std::string& nonce, double at);

    // How many nonces the device's record holds now.
    std::size_t count(const std::string& device) const;

    double window() const { return window_; }
    std::size_t cap() const { return cap_; }

private:
    struct Record {
        std::multimap<double, std::string> byTime;
        std::unordered_map<std::string, std::multimap<double, std::string>::iterator> byNonce;
        void dropOldest();
    };

    mutable std::mutex lock_;
    std::unordered_map<std::string, Record> seen_;
    double window_;
    std::size_t cap_;
    std::size_t keepAfterTrim_;
    double protectedAge_;
};

}  // namespace orlen
