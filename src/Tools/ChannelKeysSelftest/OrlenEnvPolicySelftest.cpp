/*
 * Feeds small made-up environments to the policy and collects one line for each wrong answer. The
 * rules covered are which launches use the signed-out verify jar, which are ephemeral, how long an
 * instance may live and which ones keep preferences in memory. The environments are passed as
 * arguments, so the variables of the running process are not what is tested. Controls stand beside
 * the decoys so that a rule with one constant answer fails.
 */
#include "ChannelKeysSelftest/OrlenEnvPolicySelftest.hpp"

namespace orlen {

std::vector<std::string> OrlenEnvPolicySelftest::selftest() {
    std::vector<std::string> failures;
    auto expect = [&](bool got, bool want, const std::string& line) {
        if (got != want) failures.push_back(line);
    };
    expect(usesVerifyJar({{"ORLEN_VERIFY_PLAYBACK", "netflix,appletv"}}), false,
           "the picture-quality sweep was sent to the signed-out jar, where every account looks empty");
    expect(usesVerifyJar({{"ORLEN_VERIFY_PLAYBACK_HOLD", "70"}}), false, "the sweep's hold knob selects the jar");
    // A verify name the policy has no entry for must still select the jar. Without this check, a
    // rule that returned false for everything would pass the cases around it.
    expect(usesVerifyJar({{"ORLEN_VERIFY_SOMETHING_NEW", "1"}}), true,
           "control: an unnamed verify knob no longer selects the verify jar, so the rule is inert");
    // This knob is exempt from the jar only: further down the same variable still makes an
    // instance ephemeral and still sets its lifetime.
    expect(usesVerifyJar({{"ORLEN_VERIFY_MAXLIFE", "120"}}), false,
           "a lifetime knob still selects the verify jar, which is the bug this exists to prevent");
    expect(usesVerifyJar({{"ORLEN_PROBE_NETFLIX_HISTORY", "1"}}), false,
           "a probe reading real account data was sent to the signed-out verify jar");
    expect(usesVerifyJar({{"ORLEN_PROBE_WATCHLINKS", "disneyplus"}}), false,
           "the watch-link probe was sent to the signed-out verify jar, where every account looks empty");
    // Walks the policy's own exemption list, so a knob added there is covered here with no edit.
    for (auto& knob : nonJarVerifyKnobs())
        expect(usesVerifyJar({{knob, "1"}}), false, knob + " still selects the verify jar");
    expect(usesVerifyJar({{"ORLEN_VERIFY_CAPTURE", "1"}}), true,
           "a real verify variable no longer selects the verify jar: capture isolation is gone");
    expect(isEphemeralInstance({{"ORLEN_VERIFY_MAXLIFE", "1"}}), true, "a verify instance is not ephemeral");
    expect(isEphemeralInstance({{"ORLEN_PROBE_X", "1"}}), true, "a probe instance is not ephemeral");
    expect(isEphemeralInstance({{"HOME", "/Users/x"}}), false, "an ordinary launch was treated as ephemeral");
    for (const char* name : {"ORLEN_PROBE_EXTDISPLAY", "ORLEN_PROBE_WATCHLINKS", "ORLEN_PROBE_TVMODE", "ORLEN_PROBE_CRYPTO"})
        expect(isEphemeralInstance({{name, "1"}}), true,
               std::string(name) + " is not ephemeral, so the updater would replace that build mid-run");
    // Passes 240 as the default, so that number coming back means no lifetime variable was taken.
    auto life = [&](const Env& env, double want, const char* line) {
        if (maxLifeSeconds(env, 240) != want) failures.push_back(line);
    };
    life({{"ORLEN_MAXLIFE", "30"}}, 30, "ORLEN_MAXLIFE ignored");
    life({{"ORLEN_VERIFY_MAXLIFE", "45"}}, 45, "the legacy lifetime name stopped working");
    life({{"ORLEN_MAXLIFE", "30"}, {"ORLEN_VERIFY_MAXLIFE", "45"}}, 30, "the legacy name won over the current one");
    life({}, 240, "the default lifetime changed");
    const std::string home = "/Users/x";
    expect(keepsPreferencesInMemory({{"ORLEN_VERIFY_WINDOW", "1"}}, home), true,
           "decoy: a verify window launch writes the real preferences");
    expect(keepsPreferencesInMemory({{"CFFIXED_USER_HOME", "/private/tmp/orlen-accept-home-1"}}, home), true,
           "decoy: an isolated-home launch writes the real preferences");
    expect(keepsPreferencesInMemory({{"ORLEN_SUPPORT_DIR", "/private/tmp/s"}}, home), true,
           "decoy: a throwaway-support launch writes the real preferences");
    expect(keepsPreferencesInMemory({}, home), false, "control: an ordinary launch lost its preferences");
    // With the trailing slash dropped this is the same folder as home, so a plain text comparison
    // would wrongly call it isolated.
    expect(keepsPreferencesInMemory({{"CFFIXED_USER_HOME", "/Users/x/"}}, home), false,
           "control: the real home spelled with a slash was read as isolated");
    expect(keepsPreferencesInMemory({{"CFFIXED_USER_HOME", ""}}, home), false,
           "control: an empty CFFIXED_USER_HOME was read as isolated");
    // The same variable counts as ephemeral above, yet it must not move preferences into memory:
    // the two rules are separate.
    expect(keepsPreferencesInMemory({{"ORLEN_PROBE_TVMODE", "1"}}, home), false,
           "control: a probe of the real state lost its preferences");
    return failures;
}

}  // namespace orlen
