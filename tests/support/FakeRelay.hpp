#pragma once
// A relay of the tests' own (Boost.Beast, TLS with a test CA, 127.0.0.1): the
// computer's web socket on "/r/<room>/mac" with its proof header (the first
// proof owns a room, another gets 403), and the phone's POST on "/r/<room>",
// which becomes an inbound frame and waits for the outbound answer with its
// id: 200 with the sealed reply, 502 {"error": word}, 503 "no_mac" without a
// computer, 504 "timeout" after `answerWait` seconds. "ping" gets "pong".
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/FakeService.hpp"

namespace orlen::test {

class FakeRelay {
public:
    FakeRelay(const TestCA& ca, double answerWait = 30);
    ~FakeRelay();

    std::string origin() const;

    // Every upgrade is answered with `status` (0: normal behaviour).
    void refuseUpgrades(int status);

    // What the relay does wrong with each phone request from now on.
    enum class Mischief {
        none,
        drop,      // never passed on (the phone gets 504 "timeout")
        delay,     // passed on after `delaySeconds`
        twice,     // passed on twice under the same id
        replay,    // passed on, then the previous request again under a fresh id
        flip,      // one byte of the sealed request flipped
        oversize,  // the sealed request grown past 16384 bytes
        badId,     // passed on under an id no computer may answer ("f-<n>")
    };
    void setMischief(Mischief mischief, double delaySeconds = 0);
    // "none", "drop", ... "bad-id"; nothing for another word.
    static std::optional<Mischief> mischiefNamed(const std::string& name);
    // Sends `text` to the computer connected on `room` (false when none).
    bool inject(const std::string& room, const std::string& text);
    // Closes every computer socket from the relay's side.
    void dropComputers();

    // Text messages received from computers other than "ping".
    std::vector<std::string> received() const;
    std::size_t upgrades() const;
    std::size_t pings() const;
    std::vector<std::string> proofs() const;
    bool connected(const std::string& room) const;
    // Waits for `predicate` under the relay's lock; false after `seconds`.
    [[nodiscard]] bool waitFor(const std::function<bool()>& predicate, double seconds = 20) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orlen::test
