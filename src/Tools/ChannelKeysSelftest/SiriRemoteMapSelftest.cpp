#include "ChannelKeysSelftest/SiriRemoteMapSelftest.hpp"

#include <algorithm>

namespace orlen {

namespace {

using Button = SiriRemoteMap::Button;

// One remote's reports and ticks, in milliseconds from a fixed base instant,
// with every button that came out.
class Script {
public:
    explicit Script(const SiriRemoteMap::Timing& timing) : g_(timing) {}

    Script& press(std::int64_t page, std::int64_t usage, int ms) { return report(page, usage, 1, ms); }
    Script& release(std::int64_t page, std::int64_t usage, int ms) { return report(page, usage, 0, ms); }
    std::vector<Button> tick(int ms) {
        auto got = g_.tick(at(ms));
        ticked_.insert(ticked_.end(), got.begin(), got.end());
        return got;
    }
    // Buttons from reports, then those from ticks.
    const std::vector<Button>& acted() const { return acted_; }
    const std::vector<Button>& ticked() const { return ticked_; }
    const SiriRemoteMap::Gestures& gestures() const { return g_; }

private:
    // 1,800,000,000 s after 1970-01-01.
    static constexpr SiriRemoteMap::Instant base = 1'800'000'000LL * 1'000'000;
    static SiriRemoteMap::Instant at(int ms) { return base + std::int64_t(ms) * 1000; }

    Script& report(std::int64_t page, std::int64_t usage, std::int64_t value, int ms) {
        if (auto b = g_.event(page, usage, value, at(ms))) acted_.push_back(*b);
        return *this;
    }

    SiriRemoteMap::Gestures g_;
    std::vector<Button> acted_;
    std::vector<Button> ticked_;
};

std::string joined(const std::vector<Button>& buttons) {
    std::string s;
    for (Button b : buttons) {
        if (!s.empty()) s += ",";
        s += SiriRemoteMap::rawValue(b);
    }
    return s;
}

constexpr std::int64_t menuUp = 0x42, menuDown = 0x43, menuLeft = 0x44, menuRight = 0x45;
constexpr std::int64_t centre = 0x80, appMenu = 0x86;

}  // namespace

std::vector<std::string> SiriRemoteMapSelftest::selftest() { return selftest(Timing{}); }

std::vector<std::string> SiriRemoteMapSelftest::selftest(const Timing& timing) {
    std::vector<std::string> failures;
    auto fresh = [&] { return Script(timing); };
    auto count = [](const std::vector<Button>& v) { return std::to_string(v.size()); };

    {
        auto s = fresh();
        s.press(consumerPage, menuUp, 0).release(consumerPage, menuUp, 100);
        s.press(genericDesktopPage, centre, 500).release(genericDesktopPage, centre, 600);
        if (s.acted() != std::vector{Button::up, Button::select})
            failures.push_back("siri control: expected up,select; got " + joined(s.acted()));
    }
    {
        auto s = fresh();
        s.press(consumerPage, 0x80, 0).release(consumerPage, 0x80, 100);
        s.press(consumerPage, 0x60, 500).release(consumerPage, 0x60, 600);
        s.press(genericDesktopPage, appMenu, 1000).release(genericDesktopPage, appMenu, 1100);
        if (s.acted() != std::vector{Button::select, Button::home, Button::back})
            failures.push_back("siri measured: expected select,home,back; got " + joined(s.acted()));
    }
    {
        auto s = fresh();
        s.press(genericDesktopPage, appMenu, 0);
        if (!s.acted().empty()) failures.push_back("siri decoy: Back acted on the press");
        s.release(genericDesktopPage, appMenu, 200);
        if (s.acted() != std::vector{Button::back}) failures.push_back("siri control: a short Back did not go back");
    }
    {
        auto s = fresh();
        s.press(genericDesktopPage, appMenu, 0).release(genericDesktopPage, appMenu, 1000);
        if (s.acted() != std::vector{Button::home}) failures.push_back("siri control: a held Back did not go Home");
    }
    {
        auto s = fresh();
        s.release(genericDesktopPage, appMenu, 0);
        if (!s.acted().empty()) failures.push_back("siri decoy: a bare Back release acted");
    }
    {
        auto s = fresh();
        for (int p : {0, 464, 928}) s.press(consumerPage, menuDown, p).release(consumerPage, menuDown, p + 460);
        if (s.acted().size() != 2)
            failures.push_back("siri measured hold: expected 2 moves across 1.4 s of holding, got " + count(s.acted()));
    }
    {
        auto s = fresh();
        s.press(consumerPage, menuDown, 0).release(consumerPage, menuDown, 430);
        if (s.acted().size() != 1) failures.push_back("siri measured tap: one press gave " + count(s.acted()) + " moves");
    }
    {
        auto s = fresh();
        s.press(consumerPage, menuDown, 0).release(consumerPage, menuDown, 50);
        s.press(consumerPage, menuDown, 300).release(consumerPage, menuDown, 350);
        if (s.acted().size() != 2) failures.push_back("siri decoy: two quick taps gave " + count(s.acted()) + " moves");
    }
    {
        auto s = fresh();
        s.press(consumerPage, menuDown, 0).release(consumerPage, menuDown, 200);
        s.press(consumerPage, menuDown, 1200).release(consumerPage, menuDown, 1400);
        if (s.acted().size() != 2)
            failures.push_back("siri decoy: two deliberate presses gave " + count(s.acted()) + " moves");
    }
    {
        auto s = fresh();
        s.press(consumerPage, 0xE9, 0).press(consumerPage, 0xEA, 1000);
        if (!s.acted().empty()) failures.push_back("siri decoy: a volume key produced a Orlen action");
    }
    {
        auto s = fresh();
        s.press(consumerPage, 0x30, 0).press(0xFF00, 0x01, 1000);
        if (!s.acted().empty()) failures.push_back("siri decoy: an unknown usage produced an action");
    }
    {
        auto s = fresh();
        s.release(consumerPage, menuDown, 0);
        if (!s.acted().empty()) failures.push_back("siri decoy: a release-only event acted");
    }
    {
        auto s = fresh();
        for (int i = 0; i < 7; ++i) s.press(consumerPage, menuRight, 2 * i);
        for (int i = 0; i < 7; ++i) s.release(consumerPage, menuRight, 100 + 2 * i);
        if (s.acted().size() != 1)
            failures.push_back("siri decoy: seven mirrored downs gave " + count(s.acted()) + " actions");
    }
    {
        auto s = fresh();
        for (int p : {0, 4, 8, 12}) s.press(genericDesktopPage, appMenu, p).release(genericDesktopPage, appMenu, p + 1);
        if (s.acted() != std::vector{Button::back})
            failures.push_back("siri decoy: serial mirrors of Back gave " + count(s.acted()) + " actions");
    }
    {
        auto s = fresh();
        s.press(consumerPage, menuDown, 0).release(consumerPage, menuDown, 50);
        s.press(consumerPage, menuDown, 300).release(consumerPage, menuDown, 350);
        if (s.acted().size() != 2) failures.push_back("siri control: two real presses gave " + count(s.acted()) + " actions");
    }
    {
        auto s = fresh();
        s.press(consumerPage, menuLeft, 0).press(genericDesktopPage, centre, 0);
        for (int ms = 0; ms <= 1000; ms += 50) s.tick(ms);
        auto lefts = std::count(s.ticked().begin(), s.ticked().end(), Button::left);
        if (lefts < 3 || lefts > 6)
            failures.push_back("siri control: a held left gave " + std::to_string(lefts) +
                               " repeats in 1 s (expected 3 to 6)");
        if (std::count(s.ticked().begin(), s.ticked().end(), Button::select) > 0)
            failures.push_back("siri decoy: a held select repeated");
        if (!s.gestures().holding()) failures.push_back("siri control: holding reads false while left is down");
        s.release(consumerPage, menuLeft, 1050);
        if (!s.tick(1500).empty()) failures.push_back("siri decoy: a released direction kept repeating");
    }
    {
        auto s = fresh();
        s.press(consumerPage, menuUp, 0);
        bool late = !s.tick(9000).empty();
        late = !s.tick(9200).empty() || late;
        if (late) failures.push_back("siri decoy: a stuck up kept repeating past the cap");
        if (s.gestures().holding()) failures.push_back("siri decoy: a stuck up still reads as held after the cap");
        s.press(consumerPage, menuUp, 10000);
        if (s.acted() != std::vector{Button::up, Button::up})
            failures.push_back("siri decoy: the next real press after a lost release did nothing");
    }
    if (navVerb(Button::back) != "back" || navVerb(Button::select) != "select")
        failures.push_back("siri control: back or select lost its verb");
    return failures;
}

}  // namespace orlen
