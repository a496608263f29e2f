/*
 * Drives routers through scripted presses, releases and ticks on an invented clock, and collects a
 * line for each expectation that fails. Each block builds its own router, so no state passes from
 * one case to the next. Events and ticks return lists of outputs, which are mostly compared whole,
 * so an extra output fails a case as surely as a missing one. Where the outcome is also kept as
 * state, the enrolled device, mode or hold is read after the call that should have changed it.
 */
#include "ChannelKeysSelftest/SiriRemoteRouterSelftest.hpp"

#include <algorithm>

namespace orlen {

namespace {

using Router = SiriRemoteRouter;
using Button = SiriRemoteMap::Button;

// The cases send the menu directions with consumer, and centre and appMenu with genericDesktop;
// page and usage reach the router as separate arguments.
constexpr std::int64_t genericDesktop = 0x01, consumer = 0x0C;
constexpr std::int64_t menuUp = 0x42, menuDown = 0x43, menuLeft = 0x44, menuRight = 0x45;
constexpr std::int64_t centre = 0x80, appMenu = 0x86;

// 1,800,000,000 s after 1970-01-01; cases count milliseconds from here.
constexpr Router::Instant start = 1'800'000'000LL * 1'000'000;
// Instants are in microseconds, so at(12'000) is start + 12,000,000, twelve seconds after start.
constexpr Router::Instant at(std::int64_t ms) { return start + ms * 1000; }

// The two remotes differ in their key alone. A case that tells them apart therefore can't pass by
// comparing the vendor and product numbers.
const Router::Device remoteA{"a4:83:e7:10:20:31", true, 0x004C, 0x0315};
const Router::Device remoteB{"a4:83:e7:10:20:32", true, 0x004C, 0x0315};

// Builds the navigation output a case expects. The flag is false for the press itself and true for
// a repeat produced while the button is held.
Router::Output navOf(Button b, const Router::Device& d, bool repeated) { return Router::Nav{b, d.key, repeated}; }

bool anyNav(const std::vector<Router::Output>& outputs) {
    return std::any_of(outputs.begin(), outputs.end(), [](auto& o) { return std::holds_alternative<Router::Nav>(o); });
}

}  // namespace

// The case times are fixed while settle and window come from the caller. A prompt must still be
// open after 179 s and closed after 181 s, and a press must stay uncommitted at 500 ms but be
// enrolled by 1,600 ms. Values outside those bounds give failure lines even if the rules are
// sound.
std::vector<std::string> SiriRemoteRouterSelftest::selftest(Micros settle, Micros window) {
    std::vector<std::string> failures;
    auto make = [&](std::optional<Device> enrolled = std::nullopt) { return Router(std::move(enrolled), settle, window); };
    // An unenrolled router that was asked to enroll at the given millisecond; the cases below use
    // 10,000 and place their presses around it.
    auto prompt = [&](std::int64_t ms) {
        auto r = make();
        r.setMode(Enrolling{at(ms)});
        return r;
    };
    using Outputs = std::vector<Output>;

    {
        auto r = make();
        if (r.event(remoteA, consumer, menuDown, 1, at(0)) != Outputs{navOf(Button::down, remoteA, false)})
            failures.push_back("router control: an unenrolled press did not navigate");
    }
    {
        // One press reported three times within 4 ms must still count as one answer from one
        // remote. The outputs of the three events are pooled, so a navigation from any of them
        // fails the case.
        auto r = prompt(10'000);
        Outputs got;
        for (int ms : {12'000, 12'002, 12'004}) {
            auto o = r.event(remoteA, genericDesktop, centre, 1, at(ms));
            got.insert(got.end(), o.begin(), o.end());
        }
        if (anyNav(got)) failures.push_back("router decoy: a press navigated while enrolling");
        if (!r.tick(at(12'500)).empty()) failures.push_back("router decoy: enrollment committed before the settle");
        auto decided = r.tick(at(13'600));
        // The report alone isn't enough: the device must also be stored and the mode must be back
        // to Normal. The tick's result is saved first because these reads depend on it having run.
        if (decided != Outputs{Enrolled{remoteA}} || r.enrolled() != remoteA || r.mode() != Mode{Normal{}})
            failures.push_back("router control: a single center press did not enroll after the settle");
    }
    {
        auto r = prompt(10'000);
        r.event(remoteA, genericDesktop, centre, 1, at(12'000));
        r.event(remoteA, genericDesktop, centre, 0, at(12'050));
        r.event(remoteB, genericDesktop, centre, 1, at(13'000));
        r.event(remoteB, genericDesktop, centre, 0, at(13'050));
        // Two remotes sent four events, and the count reported is 2, that of the remotes. The tick
        // is the left operand, so enrolled() is read after the decision and must still be empty.
        if (r.tick(at(14'000)) != Outputs{Ambiguous{2}} || r.enrolled())
            failures.push_back("router decoy: two answering remotes did not read as ambiguous");
    }
    {
        auto r = prompt(10'000);
        bool acted = !r.event(remoteA, genericDesktop, appMenu, 1, at(12'000)).empty();
        // The call stands left of || so that it runs even when acted is already true. With the
        // operands swapped, short-circuiting would skip the release and change the sequence under
        // test.
        acted = !r.event(remoteA, genericDesktop, appMenu, 0, at(12'050)).empty() || acted;
        acted = !r.tick(at(20'000)).empty() || acted;
        if (acted || r.enrolled()) failures.push_back("router decoy: Back enrolled a remote");
    }
    {
        auto r = prompt(10'000);
        // Press and release come 100 and 50 ms before the prompt opens. By the tick at 15,000 a
        // counted press would have settled, while the prompt itself is still far from expiring.
        bool acted = !r.event(remoteA, genericDesktop, centre, 1, at(9'900)).empty();
        acted = !r.event(remoteA, genericDesktop, centre, 0, at(9'950)).empty() || acted;
        acted = !r.tick(at(15'000)).empty() || acted;
        if (acted || r.enrolled()) failures.push_back("router decoy: a pre-prompt press counted");
    }
    {
        auto r = prompt(10'000);
        // 179 s after the prompt opened nothing may happen; at 181 s a single Expired must come
        // out and the mode must return to Normal.
        if (!r.tick(at(189'000)).empty()) failures.push_back("router decoy: the prompt expired early");
        if (r.tick(at(191'000)) != Outputs{Expired{}} || r.mode() != Mode{Normal{}})
            failures.push_back("router decoy: an unanswered prompt did not expire");
    }
    {
        auto r = make(remoteA);
        // The refusal isn't silent: Ignored carries the key of the remote that was turned away,
        // not that of the enrolled one.
        if (r.event(remoteB, consumer, menuUp, 1, at(0)) != Outputs{Ignored{remoteB.key}})
            failures.push_back("router decoy: an unenrolled remote navigated");
        if (r.event(remoteA, consumer, menuUp, 1, at(1'000)) != Outputs{navOf(Button::up, remoteA, false)})
            failures.push_back("router control: the enrolled remote did not navigate");
    }
    {
        // With the flag false the key names a model, not one device, so a remote with the same
        // vendor and product numbers is let in. The output still carries remoteB's own key. A
        // product number of 0x026D instead of 0x0315 is enough to be ignored.
        auto r = make(Device{"model:004c:0315", false, 0x004C, 0x0315});
        if (r.event(remoteB, consumer, menuUp, 1, at(0)) != Outputs{navOf(Button::up, remoteB, false)})
            failures.push_back("router control: a non-durable enrollment blocked a remote");
        Device other{"model:004c:026d", false, 0x004C, 0x026D};
        if (r.event(other, consumer, menuUp, 1, at(1'000)) != Outputs{Ignored{other.key}})
            failures.push_back("router decoy: a non-durable enrollment let a different model navigate");
    }
    {
        auto r = make();
        r.setMode(Suspended{});
        r.event(remoteA, consumer, menuLeft, 1, at(0));
        // A suspended router must not remember the press either, or it would begin repeating at a
        // later tick.
        if (!r.tick(at(1'000)).empty() || r.holding())
            failures.push_back("router decoy: a suspended remote navigated or repeated");
    }
    {
        auto r = make();
        r.event(remoteA, consumer, menuRight, 1, at(0));
        // The release names the same button but comes from the other remote, so holds have to be
        // matched by device as well as by button.
        r.event(remoteB, consumer, menuRight, 0, at(100));
        Outputs got;
        for (int ms = 0; ms <= 1000; ms += 100) {
            auto o = r.tick(at(ms));
            got.insert(got.end(), o.begin(), o.end());
        }
        // Looks for at least one repeat in the eleven ticks; when it comes and how many follow is
        // left open.
        if (std::find(got.begin(), got.end(), navOf(Button::right, remoteA, true)) == got.end())
            failures.push_back("router decoy: another remote's release cancelled a hold");
    }
    {
        auto r = make();
        r.event(remoteA, consumer, menuRight, 1, at(0));
        // A remote that is gone can't send its release, so detaching has to end the hold.
        r.detached(remoteA.key);
        if (!r.tick(at(1'000)).empty() || r.holding()) failures.push_back("router decoy: a detached remote kept repeating");
    }
    {
        auto r = make();
        r.event(remoteA, genericDesktop, centre, 1, at(0));
        if (!r.needsTicks()) failures.push_back("router decoy: a held Select did not keep the cleanup tick alive");
        // The release never arrives. After 9 s the tick must have forgotten the press, so that
        // ticking can stop and the next press counts as a new one, not as a repeat.
        r.tick(at(9'000));
        if (r.needsTicks()) failures.push_back("router decoy: a lost Select release was never cleaned up");
        if (r.event(remoteA, genericDesktop, centre, 1, at(9'500)) != Outputs{navOf(Button::select, remoteA, false)})
            failures.push_back("router decoy: Select stayed blocked after a lost release");
    }
    {
        auto r = make(remoteA);
        // Same key, other product number: a matching address isn't enough to pass as the enrolled
        // remote.
        Device elsewhere{remoteA.key, true, 0x004C, 0x026D};
        if (r.event(elsewhere, consumer, menuUp, 1, at(0)) != Outputs{Ignored{remoteA.key}})
            failures.push_back("router decoy: a different product at the enrolled address navigated");
    }
    {
        auto r = make();
        r.setMode(Suspended{});
        r.event(remoteA, genericDesktop, appMenu, 1, at(0));
        // The cleanup has to work in this mode too, otherwise needsTicks() would stay true after a
        // lost release.
        r.tick(at(9'000));
        if (r.needsTicks()) failures.push_back("router decoy: a lost release while suspended was never cleaned up");
    }
    return failures;
}

}  // namespace orlen
