// The gate's self-test: on a shut gate, nothing read through the kit reaches
// the keyring, and each read costs exactly one refusal.
#include "Core/Uuid.hpp"
#include "MarivoneAccountSelftest/MarivoneAccountGateSelftest.hpp"
#include "MarivoneAccount/MarivonePro.hpp"

namespace marivone {

// Returns the number of failed checks, and hands every check to report, passed or not. The proof
// rests on two counters of the gate, real keyring calls and refusals, and compares differences, so
// counts from before the run do not matter.
int MarivoneAccountGateSelftest::selfTest(MarivonePro& kit, const Report& report) {
    MarivoneAccountGate& gate = kit.gate();
    int failed = 0;
    auto check = [&](const std::string& label, bool passed) {
        report(label, passed);
        if (!passed) ++failed;
    };
    // A kit that is already configured keeps its own values.
    if (!kit.isConfigured()) kit.configure("marivone-account-gate-selftest", "marivonegateselftest");
    check("the gate is SHUT on this path (only an app's launch line opens it)", !gate.isOpen());
    // Going on with an open gate would let the reads and the sign-out reach the real account, so
    // the run ends here with 2 failures, this one and the one above.
    if (gate.isOpen()) {
        check("NOT MEASURED: the gate is open, so the closed-path checks were not run", false);
        return failed;
    }
    // The control: a raw read of an item that never exists is a real call.
    std::int64_t before = gate.keychainCalls();
    // The random name matches no stored item. This call shows that the counter works; without it,
    // a dead counter would pass the last check.
    kit.kcRead("app.marivone.gate-selftest-" + orlen::Uuid::random().text(), "control");
    std::int64_t control = gate.keychainCalls();
    check("the control reaches SecItemCopyMatching and the counter moves (" + std::to_string(before) + " -> " +
              std::to_string(control) + ")",
          control == before + 1);

    struct Read {
        const char* name;
        std::function<bool()> answersSignedOut;
    };
    const Read reads[] = {
        {"signedIn", [&] { return !kit.signedIn(); }},
        {"email", [&] { return kit.email().empty(); }},
        {"token", [&] { return !kit.token(); }},
        {"syncToken", [&] { return !kit.syncToken(); }},
        {"signedInLine", [&] { return kit.signedInLine() == MarivonePro::notSignedInLine; }},
        {"signOut",
         [&] {
             // There is no answer to compare, so sign-out is judged by its refusal count alone.
             kit.signOut();
             return true;
         }},
    };
    std::int64_t first = gate.refusals();
    for (const auto& read : reads) {
        // Taken anew before each read, so a read that asks the gate twice shows up as 2 under its
        // own name.
        std::int64_t r = gate.refusals();
        check(std::string("a shut gate answers ") + read.name + " without the keychain", read.answersSignedOut());
        std::int64_t d = gate.refusals() - r;
        check(std::string("and counted 1 refusal for ") + read.name + " (got " + std::to_string(d) + ")", d == 1);
    }
    // Six reads at one refusal each: starting from 3, the total must be 9.
    std::int64_t expected = first + static_cast<std::int64_t>(std::size(reads));
    check("the refusal count is exactly what the reads above cost (" + std::to_string(gate.refusals()) + " of " +
              std::to_string(expected) + ")",
          gate.refusals() == expected);
    // Measured from after the control, whose own call must not count against the reads.
    check("NOTHING above touched the account keychain (" + std::to_string(gate.keychainCalls() - control) +
              " calls; this goes red if the gate is removed from kcLoad/kcSave)",
          gate.keychainCalls() == control);
    return failed;
}

}  // namespace marivone
