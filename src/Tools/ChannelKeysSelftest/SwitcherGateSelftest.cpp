/*
 * Runs decide() over a table of inputs and gathers the text of each case whose Decision differs
 * from the wanted one. Window facts come first, then a builder that fills an Input, then the table
 * that joins the two. Each text states the fault seen when its case fails, so it reads as the
 * opposite of the rule.
 */
#include "ChannelKeysSelftest/SwitcherGateSelftest.hpp"

namespace orlen {

std::vector<std::string> SwitcherGateSelftest::selftest() {
    std::vector<std::string> failures;
    // The four flags stand for shown, minimised, titled and panel, in that order. The samples
    // differ in as few flags as possible, so that a failing case points at the flag that was
    // misread.
    auto window = WindowFacts::of;
    const WindowFacts titled = window(true, false, true, false);
    const WindowFacts minimized = window(false, true, true, false);
    const WindowFacts borderless = window(true, false, false, false);
    const WindowFacts panel = window(true, false, true, true);
    const WindowFacts hiddenTitled = window(false, false, true, false);
    auto input = [](Policy current, std::vector<WindowFacts> windows, std::optional<Policy> forced = std::nullopt,
                    bool alwaysRegular = false, bool hidden = false) {
        Input in;
        in.current = current;
        in.windows = std::move(windows);
        in.forced = forced;
        in.alwaysRegular = alwaysRegular;
        in.applicationHidden = hidden;
        return in;
    };
    // A default Decision means no change. It is wanted when the policy that results is already the
    // current one: a regular application with a minimised titled window stays regular, so nothing
    // is asked.
    const Decision none;
    // The second member is part of what is wanted: true with the move to accessory, false with the
    // move to regular.
    const Decision toAccessory{Policy::accessory, true};
    const Decision toRegular{Policy::regular, false};
    struct Case {
        Input input;
        Decision want;
        const char* line;
    };
    const Case cases[] = {
        {input(Policy::regular, {}), toAccessory, "the last titled window closed and the application stayed regular"},
        {input(Policy::regular, {minimized}), none, "a minimised titled window no longer keeps the application regular"},
        {input(Policy::regular, {borderless, panel}), toAccessory,
         "a borderless window or a panel kept the application regular"},
        {input(Policy::regular, {hiddenTitled}), toAccessory,
         "a titled window that is neither shown nor minimised kept the application regular"},
        {input(Policy::regular, {}, std::nullopt, false, true), none,
         "the policy changed while the application was hidden"},
        {input(Policy::accessory, {}, Policy::regular), toRegular, "a forced regular policy was not applied at once"},
        {input(Policy::accessory, {titled}), toRegular, "a titled window on screen did not make the application regular"},
        {input(Policy::accessory, {}), none, "asking for the current policy changed it again"},
        {input(Policy::accessory, {}, std::nullopt, true), toRegular, "the always-regular hold was ignored"},
        {input(Policy::prohibited, {titled}), toRegular, "a prohibited application with a window was not made regular"},
    };
    for (auto& c : cases)
        if (!(decide(c.input) == c.want)) failures.push_back(c.line);
    return failures;
}

}  // namespace orlen
