// Verifies signed 200-byte commands of one paired phone that sends at 60 Hz (a
// trackpad), timing verify() alone: the requests of each round are signed
// before its clock starts. Prints "verify_200B <n> ops/s".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "MediaControl/RequestSigner.hpp"
#include "MediaControl/RequestVerifier.hpp"

using namespace orlen;

namespace {

// Answers from one pairing fixed at construction: save and remove do nothing, so lookups give the
// same result throughout the run, and another id gets nullopt.
class OnePhone final : public PairingStore {
public:
    // The hash reads key_, not the moved-from parameter, which works because key_ is declared, and
    // so initialised, before pairing_.
    explicit OnePhone(Bytes key) : key_(std::move(key)), pairing_{"phone-1", "Phone", Pairing::keyHashOf(key_), 0} {}
    std::optional<Pairing> pairing(const std::string& id) const override {
        if (id != pairing_.deviceId) return std::nullopt;
        return pairing_;
    }
    std::optional<Bytes> key(const std::string& id) const override {
        if (id != pairing_.deviceId) return std::nullopt;
        return key_;
    }
    void save(const Pairing&, const Bytes&) override {}
    void remove(const std::string&) override {}
    std::vector<Pairing> all() const override { return {pairing_}; }

private:
    Bytes key_;
    Pairing pairing_;
};

struct Signed {
    RequestVerifier::Headers headers;
    double at;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int perRound = 50'000;
    Bytes key = ControlBytes::random(32);
    auto store = std::make_shared<OnePhone>(key);
    // Both clock lambdas capture this by reference, so assigning it moves the signer's and
    // verifier's time together.
    double now = 1'700'000'000.0;
    RequestVerifier verifier(store, 30, 300, [&now] { return now; });
    RequestSigner signer("phone-1", key, [&now] { return now; });

    std::string body = R"({"cmd":"text","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","v":1,"text":")";
    // The 2 leaves room for the closing quote and brace: 72 bytes of prefix, 126 of filler and 2
    // make 200.
    body += std::string(200 - body.size() - 2, 'a') + "\"}";
    if (body.size() != 200) return 2;

    double total = 0;
    long verified = 0;
    std::vector<Signed> batch(perRound);
    for (int r = 0; r < rounds; ++r) {
        // The timed loop leaves now at the last request's time, so rounds continue forward; each
        // spans 50,000 / 60, about 833 simulated seconds.
        double t = now;
        for (auto& s : batch) {
            t += 1.0 / 60;
            s.at = t;
            for (auto& [name, value] : signer.headers("POST", "/control/v1", body, wholeSeconds(t))) {
                std::string lower = name;
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                s.headers[lower] = value;
            }
        }
        auto start = std::chrono::steady_clock::now();
        for (const auto& s : batch) {
            // Without this step the clock would stay at the round's start while the requests'
            // times run on far beyond it.
            now = s.at;
            verifier.verify("POST", "/control/v1", s.headers, body);
            ++verified;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Ten rounds make 500,000 calls; 2.5 s in total would print 200000.
    std::printf("verify_200B %.0f ops/s\n", verified / total);
    return 0;
}
