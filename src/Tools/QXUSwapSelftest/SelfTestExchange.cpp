// The self-test's first group: the in-place exchange of an installed folder
// with its incoming copy, and the guards around it (a missing destination,
// another build, another application, a linked destination, a volume with no
// exchange).
#include <filesystem>
#include <system_error>

#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

void SelfTest::exchangeScenarios() {
    const std::string t = apps("T"), in = apps(".T.incoming");

    // A1: the exchange leaves the new build at the path and the old one at
    // the incoming name, with nothing set aside and no record left.
    bundle(t, "t.app", "1.0", "1");
    bundle(in, "t.app", "2.0", "2");
    {
        const Outcome outcome = swap(".T.incoming", "T", "2.0", "2", "t.app");
        if (outcome != Outcome::done || buildOf(t) != "2" || buildOf(in) != "1" || kind(apps("T.old")) != Kind::missing ||
            last().rfind("exchanged in one step", 0) != 0)
            fail("control: the exchange did not leave build 2 at the path and build 1 at the incoming path");
        if (readMarker(run_, *apps_, "T").kind == MarkerRead::Kind::complete)
            fail("control: a finished exchange left its record behind");
    }
    removePath(t);
    removePath(in);
    removePath(apps("T.old"));

    // A2: onto a missing name the copy is moved without replacing anything.
    bundle(in, "t.app", "2.0", "2");
    if (swap(".T.incoming", "T", "2.0", "2", "t.app") != Outcome::done || buildOf(t) != "2" ||
        kind(in) != Kind::missing)
        fail("control: the exclusive move onto a missing path did not land");

    // A3: an incoming copy of another build than the one asked for.
    bundle(in, "t.app", "3.0", "3");
    if (swap(".T.incoming", "T", "3.0", "4", "t.app") != Outcome::refused || buildOf(t) != "2")
        fail("decoy: an incoming copy of another build was swapped in");

    // A4: another application at the destination.
    bundle(apps("Other"), "other.app", "1.0", "1");
    if (swap(".T.incoming", "Other", "3.0", "3", "t.app") != Outcome::refused || idOf(apps("Other")) != "other.app")
        fail("decoy: another app at the destination was replaced");

    // A5: a destination that is a link to the installed folder.
    {
        std::error_code ignored;
        std::filesystem::create_directory_symlink(t, apps("Link"), ignored);
    }
    if (swap(".T.incoming", "Link", "3.0", "3", "t.app") != Outcome::refused || buildOf(t) != "2")
        fail("decoy: a symlinked destination was written through");

    // A6: a volume without an atomic exchange: refused, both copies kept.
    run_.hooks.noExchange = true;
    {
        const Outcome outcome = swap(".T.incoming", "T", "3.0", "3", "t.app");
        if (outcome != Outcome::refused || buildOf(t) != "2" || buildOf(in) != "3" ||
            last().find("no atomic exchange") == std::string::npos)
            fail("control: on a volume without an exchange the swap was not refused with both copies kept");
    }
    run_.hooks.noExchange = false;
}

}  // namespace qx
