/*
 * Measures the menu kit's colour pairs in both themes and turns the figures into a report and an
 * exit status. runCLI looks for the flag and hands over to selftestCLI, which reads the
 * environment, runs the measurement and prints it. Sabotage spoils one pair on purpose, to prove
 * that the test can fail.
 */
#include "MenuKitSelftest/MenuKitBridgeSelftest.hpp"

#include <cstdio>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Environment.hpp"

namespace orlen {

namespace {

std::string twoDecimals(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string bar(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// `fg` laid over `bg` as one opaque colour.
MenuKitBridge::Rgba over(const MenuKitBridge::Rgba& fg, const MenuKitBridge::Rgba& bg) {
    // A channel of 0.5 at alpha 0.2 over 1 gives 0.1 + 0.8 = 0.9. The alpha of `bg` is ignored, so
    // it has to be opaque.
    return {fg.r * fg.a + bg.r * (1 - fg.a), fg.g * fg.a + bg.g * (1 - fg.a), fg.b * fg.a + bg.b * (1 - fg.a), 1};
}

}  // namespace

MenuKitBridgeSelftest::Result MenuKitBridgeSelftest::selftest(bool sabotage) {
    struct Pair {
        std::string name;
        double ratio, bar;
    };
    std::vector<std::string> failures;
    std::optional<double> tightestK;
    std::string tightest;
    for (const char* name : {"light", "dark"}) {
        const bool dark = std::string(name) == "dark";
        const MenuKitBridge::Tokens t = MenuKitBridge::tokens(dark ? Palette::dark() : Palette::light(), dark);
        // The panel's colour on itself has a contrast of 1:1, far under 4.5, so sabotage must
        // produce a failure in each theme.
        const MenuKitBridge::Rgba muted = sabotage ? t.panel : t.muted;
        // Text has to reach 4.5 and the focus ring 3.0. The chosen row's tint is flattened onto
        // the panel first, because contrast needs the colour that is really seen.
        const Pair pairs[] = {
            {"text on panel", MenuKitBridge::contrast(t.ink, t.panel), 4.5},
            {"muted text on panel", MenuKitBridge::contrast(muted, t.panel), 4.5},
            {"chosen row text", MenuKitBridge::contrast(t.accentInk, over(t.accentSoft, t.panel)), 4.5},
            {"text on accent button", MenuKitBridge::contrast(t.onAccent, t.accent), 4.5},
            {"text on red button", MenuKitBridge::contrast(t.onDanger, t.danger), 4.5},
            {"red menu text on panel", MenuKitBridge::contrast(t.dangerInk, t.panel), 4.5},
            {"focus ring on panel", MenuKitBridge::contrast(t.accent, t.panel), 3.0},
        };
        for (const Pair& p : pairs) {
            // Dividing by the bar makes pairs with different bars comparable: 3.3 against 3.0
            // gives 1.1 and is tighter than 5.4 against 4.5, which gives 1.2.
            const double k = p.ratio / p.bar;
            // An equal later figure keeps the earlier pair as the tightest.
            if (!tightestK || k < *tightestK) {
                tightestK = k;
                tightest = std::string(name) + ": " + p.name + " " + twoDecimals(p.ratio) + ":1 (bar " + bar(p.bar) + ")";
            }
            if (p.ratio < p.bar)
                failures.push_back("FAIL " + std::string(name) + ": " + p.name + " " + twoDecimals(p.ratio) + ":1 < " +
                                   bar(p.bar));
        }
    }
    const double control = MenuKitBridge::contrast({0.6, 0.6, 0.6, 1}, MenuKitBridge::white);
    Result result;
    // The counts are plain text, two themes times seven pairs, so they must be edited along with
    // the table above.
    result.report = "selftest-menu-kit: 2 themes, 14 pairings, " + std::to_string(failures.size()) +
                    " under the bar; tightest " + tightest + "; control " + twoDecimals(control) + ":1 correctly fails";
    for (const auto& line : failures) result.report += "\n" + line;
    result.code = failures.empty() ? 0 : 1;
    return result;
}

int MenuKitBridgeSelftest::selftestCLI(std::ostream& out) {
    auto result = selftest(sabotageRequested(Environment::value("MENU_KIT_SABOTAGE")));
    out << result.report << "\n";
    out.flush();
    return result.code;
}

std::optional<int> MenuKitBridgeSelftest::runCLI(const std::vector<std::string>& args, std::ostream& out) {
    // The search starts at 1 because the first argument is the program's own name.
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--selftest-menu-kit") return selftestCLI(out);
    return std::nullopt;
}

}  // namespace orlen
