/*
 * Checks what happens when the set of attached screens changes or the program launches: stay put,
 * offer a screen, move to it, resume on it or withdraw an open offer. Most cases pass a roster
 * before and a roster after, plus a context that differs from the default in one or two fields, to
 * a decision that receives the time as an argument. The launch cases use a separate decision that
 * sees just one roster and what is remembered from the last run. Further checks cover the card's
 * words and the key derived from a screen's EDID.
 */
#include "ChannelKeysSelftest/BigScreenArrivalSelftest.hpp"

namespace orlen {

std::vector<std::string> BigScreenArrivalSelftest::selftest() {
    std::vector<std::string> fails;
    // A fixed clock; times in the contexts are written as distances from it, so results do not
    // depend on when the test runs.
    const double now = 1'800'000'000.0;
    const Screen laptop{"610-a050-0", "Color LCD", true, false, false};
    const Screen tv{"4dd9-77c-1010101", "SONY TV  *30", false, false, false};
    const Screen monitor{"10ac-42a8-3", "DELL U2723QE", false, false, false};
    // Shares the television's key but has no name, so the wording has to cope with a missing name.
    const Screen mirroredTv{tv.key, std::nullopt, false, true, false};
    // Same key and name as the television; only the last flag differs, so any change in the
    // outcome comes from that flag.
    const Screen appOnlyTv{tv.key, tv.name, false, false, true};
    const Context base{};
    // Each case starts from a fresh copy of the default context, so a change made for one check
    // cannot leak into the next.
    const auto with = [&](auto change) {
        Context c = base;
        change(c);
        return c;
    };
    const auto check = [&](bool ok, const std::string& line) {
        if (!ok) fails.push_back(line);
    };
    using A = Action;
    using L = LaunchAction;
    const std::vector<Screen> lap{laptop}, lapTv{laptop, tv};

    // 1-9: arrivals, saved and declined televisions.
    check(decide(lap, lapTv, base, now) == A::offer(tv), "control: a new television was not offered");
    check(decide(lapTv, lapTv, base, now) == A::none(), "inert: an unchanged roster produced an action");
    // The laptop panel counts as new here because the earlier roster is empty; it must still be
    // ignored for being built in.
    check(decide({}, lap, base, now) == A::none(), "decoy: offered the computer's own built-in display");
    const auto saved = with([&](Context& c) { c.always = {tv.key}; });
    check(decide(lap, lapTv, saved, now) == A::move(tv), "control: a saved television was not moved to on sight");
    // Saving works per key: with only the television saved, a monitor that arrives is still
    // offered and not moved to.
    check(decide(lap, {laptop, monitor}, saved, now) == A::offer(monitor),
          "control: saving one screen changed what an unsaved screen does");
    // The same key is put in both lists, and declined has to win over always.
    check(decide(lap, lapTv, with([&](Context& c) { c.always = c.declined = {tv.key}; }), now) == A::none(),
          "decoy: a saved television overrode a screen he had forgotten");
    check(decide(lap, lapTv, with([&](Context& c) { c.always = {tv.key}; c.choice = Choice::off; }), now) ==
              A::none(),
          "decoy: a saved television overrode the off switch");
    // The key is in the saved list, but a screen that is not in use as a display can only be
    // offered, never moved to.
    check(decide(lap, {laptop, appOnlyTv}, saved, now) == A::offer(appOnlyTv),
          "decoy: an app-only screen was taken automatically because it was saved");
    check(decide(lap, lapTv, with([&](Context& c) { c.always = {tv.key}; c.televisionOn = true; }), now) ==
              A::none(),
          "decoy: a saved television interrupted a film already playing on another");
    // 10-12: launch with saved televisions.
    check(atLaunch(lapTv, tv.name, false, Choice::offer, {}, {tv.key}) == L{L::Kind::move, tv},
          "control: a saved television was not moved to at launch");
    // The arguments after the roster are the remembered television name, whether Orlen was on it
    // at quit, the choice, the declined keys and the saved keys. A default LaunchAction means do
    // nothing.
    check(atLaunch(lapTv, std::nullopt, false, Choice::offer, {tv.key}, {tv.key}) == L{},
          "decoy: at launch a saved television overrode a forgotten one");
    check(atLaunch(lapTv, tv.name, false, Choice::offer, {}, {}) == L{L::Kind::offer, tv},
          "control: launch changed for a television that is not saved");
    // 13-21: the choice, television mode, blinks and the quiet period.
    check(decide(lap, {laptop, monitor}, with([&](Context& c) { c.declined = {monitor.key}; }), now) == A::none(),
          "decoy: re-offered a screen he said Not This Screen to");
    check(decide(lap, lapTv, with([](Context& c) { c.choice = Choice::off; }), now) == A::none(),
          "decoy: offered with arrival offers switched off");
    check(decide(lap, lapTv, with([](Context& c) { c.choice = Choice::move; }), now) == A::move(tv),
          "move setting did not move");
    check(decide(lapTv, {laptop, tv, monitor}, with([](Context& c) { c.televisionOn = true; }), now) == A::none(),
          "decoy: interrupted a film on the television with an offer for another screen");
    // Builds a context in which Orlen left the television because it vanished the given time
    // before now.
    const auto blinked = [&](double ago) {
        return with([&](Context& c) { c.leftBecauseGone = Left{tv.key, now - ago}; });
    };
    // An absence of 30 resumes without asking, while the later case of 121 gets only an offer, so
    // the resume window ends somewhere between the two.
    check(decide(lap, lapTv, blinked(30), now) == A::resume(tv), "a television that blinked did not get Orlen back");
    auto blinkedOff = blinked(30);
    // The off choice silences offers and moves to new screens, but returning after a blink is not
    // one of those and must survive it.
    blinkedOff.choice = Choice::off;
    check(decide(lap, lapTv, blinkedOff, now) == A::resume(tv),
          "a blink was not resumed with arrival offers switched off");
    check(decide(lap, lapTv, blinked(121), now) == A::offer(tv),
          "decoy: moved Orlen onto a screen that returned long after it left");
    // Resuming depends on the key matching the screen that left; another screen arriving inside
    // the window is treated as an ordinary arrival.
    check(decide(lap, {laptop, monitor}, blinked(30), now) == A::offer(monitor),
          "decoy: resumed onto a different screen than the one that blinked");
    // An offer made 120 ago still counts as recent, so the same key is not offered again.
    check(decide(lap, lapTv, with([&](Context& c) { c.offeredAt[tv.key] = now - 120; }), now) == A::none(),
          "a flickering screen was offered twice inside the quiet period");
    // 22-31: withdrawal, mirrored and app-only screens, words.
    check(decide(lapTv, lap, with([&](Context& c) { c.openOffer = tv.key; }), now) == A::withdraw(tv.key),
          "the card stayed up after its screen was unplugged");
    check(decide(lap, {laptop, mirroredTv}, base, now) == A::offer(mirroredTv), "a mirrored television was not offered");
    check(headline(mirroredTv).find("copy") != std::string::npos,
          "the mirrored headline does not say the TV is copying the computer");
    // The raw name is "SONY TV  *30"; the trailing spaces and marker must go before a person sees
    // it.
    if (const auto n = displayName(tv); n != "SONY TV") fails.push_back("EDID name not cleaned: " + n);
    if (const auto t = actionTitle(tv); t != "Put Orlen on SONY TV") fails.push_back("action title: " + t);
    check(decide(lap, {laptop, appOnlyTv}, base, now) == A::offer(appOnlyTv), "an app-only television was not offered");
    check(decide(lap, {laptop, appOnlyTv}, with([](Context& c) { c.choice = Choice::move; }), now) ==
              A::offer(appOnlyTv),
          "decoy: tried to auto-move onto a television that is not in use as a screen");
    {
        const auto t = actionTitle(appOnlyTv), h = headline(appOnlyTv);
        // The button has to lead to the display settings, because Orlen cannot be put on a screen
        // that is not yet in use.
        if (t != "Open Display Settings" || h.find("not in use") == std::string::npos)
            fails.push_back("app-only card words: " + h + " / " + t);
    }
    // The earlier offer was recorded under the key with "#app-only" added. The plain key therefore
    // has no recent offer, and the quiet period does not swallow this one, although only 30 have
    // passed.
    check(decide({laptop, appOnlyTv}, lapTv, with([&](Context& c) { c.offeredAt[tv.key + "#app-only"] = now - 30; }),
                 now) == A::offer(tv),
          "app-only turning into a real screen was not offered");
    // In this direction the key was already present as a full screen, so losing that status is no
    // arrival.
    check(decide(lapTv, {laptop, appOnlyTv}, base, now) == A::none(),
          "decoy: treated a real screen becoming app-only as a new arrival");
    // 32-33: the screen key.
    {
        // The key comes from the bytes after the eight-byte header. For instance 0x7C 0x07 is read
        // low byte first and printed without padding as 77c.
        const std::vector<std::uint8_t> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                               0x4D, 0xD9, 0x7C, 0x07, 0x01, 0x01, 0x01, 0x01};
        const auto k = edidKey(header);
        if (k != "4dd9-77c-1010101") fails.push_back("EDID key: " + k.value_or("nil"));
        // Two bytes cannot hold the header and the fields after it, so the result must be empty
        // and not a partial key.
        check(!edidKey({0x01, 0x02}), "decoy: made a key from a truncated EDID");
    }
    // 34-42: launch.
    check(atLaunch(lapTv, tv.name, true, Choice::offer, {}, {}) == L{L::Kind::move, tv},
          "launch: did not return to the TV it was on at quit");
    // Differs from the case before it only in the quit flag: false turns the move into an offer.
    check(atLaunch(lapTv, tv.name, false, Choice::offer, {}, {}) == L{L::Kind::offer, tv},
          "launch: forced onto a TV he had left before quitting");
    check(atLaunch(lapTv, tv.name, false, Choice::move, {}, {}) == L{L::Kind::move, tv},
          "launch: move-automatically did not move onto a known TV");
    // Orlen was on a television at quit, but only an unfamiliar monitor is attached now. The
    // remembered name does not match it, so the monitor is offered and not taken.
    check(atLaunch({laptop, monitor}, tv.name, true, Choice::offer, {}, {}) == L{L::Kind::offer, monitor},
          "decoy: launch moved Orlen onto a screen it has never been on");
    check(atLaunch(lapTv, tv.name, true, Choice::offer, {tv.key}, {}) == L{}, "decoy: launch used a declined screen");
    check(atLaunch(lapTv, tv.name, true, Choice::off, {}, {}) == L{}, "decoy: launch moved with the setting off");
    check(atLaunch({laptop, appOnlyTv}, tv.name, true, Choice::offer, {}, {}) == L{},
          "decoy: launch tried to move onto an app-only TV");
    check(atLaunch(lap, tv.name, true, Choice::offer, {}, {}) == L{}, "decoy: launch acted with only the laptop screen");
    check(decide({}, {}, base, now) == A::none(), "decoy: acted on an empty roster");
    // With one screen attached there is nowhere else to go, even though that screen is neither
    // built in nor declined.
    check(atLaunch({monitor}, std::nullopt, false, Choice::offer, {}, {}) == L{},
          "decoy: launch offered the only screen, which the window is already on");
    check(decide({}, {monitor}, base, now) == A::none(), "decoy: offered the only screen when it came back");
    return fails;
}

}  // namespace orlen
