/*
 * Turns the drag demo's arguments, its gate and its readings into values and JSON lines, without
 * touching a clock, a window or a file. Data moves through plain structs: a Tick can be printed by
 * tickLine and counted by Tally::add, the Tally decides the verdict, and the verdict's text goes
 * into doneLine. The Tally is the one thing that changes during a run.
 */
#include "PermissionKitDemo/QXDragDemo.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace qx {

namespace {

std::optional<std::size_t> firstAfter(const std::vector<std::string>& arguments, const char* flag) {
    // Index 0, the program's name, is skipped. The first match wins, and callers must still check
    // that an argument follows it.
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i] == flag) return i;
    return std::nullopt;
}

// Whole points, each truncated toward zero.
nlohmann::json rect(const QXRowFrame& f) {
    // The integer type also makes the JSON show 10 for 10.9 rather than 10.0.
    auto whole = [](double v) { return static_cast<long long>(std::trunc(v)); };
    return nlohmann::json::array({whole(f.x), whole(f.y), whole(f.width), whole(f.height)});
}

}  // namespace

int QXDragDemo::runLength(const std::vector<std::string>& arguments) {
    auto at = firstAfter(arguments, "--seconds");
    if (!at || *at + 1 >= arguments.size()) return defaultSeconds;
    std::string_view text = arguments[*at + 1];
    // std::from_chars reads a minus sign but not a plus sign, so the plus is taken off first.
    if (text.starts_with('+')) text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole argument: "12s", a lone "+" and a value too large for int all
    // fall back to 30. Zero and negative numbers are returned as read.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return defaultSeconds;
    return value;
}

std::optional<std::string> QXDragDemo::outFolder(const std::vector<std::string>& arguments) {
    auto at = firstAfter(arguments, "--out");
    // "--out" as the last argument counts as not given; otherwise the next argument is taken as it
    // stands.
    if (at && *at + 1 < arguments.size()) return arguments[*at + 1];
    return std::nullopt;
}

bool QXDragDemo::allowed(const orlen::EnvMap& environment, std::optional<double> idleSeconds) {
    auto it = environment.find(switchVariable);
    // The idle time is tested for presence before it is compared. Exactly 120 s passes, 119.9 s
    // does not.
    return it != environment.end() && it->second == "1" && idleSeconds && *idleSeconds >= idleNeeded;
}

void QXDragDemo::Tally::add(const Tick& tick) {
    if (tick.panel) ++panelTicks;
    if (tick.authDialog) ++authTicks;
}

// The grant at the start is tested first, so without it the card's ticks do not matter. With it,
// one tick showing the card is enough for status 0, and none gives 3. A grant that arrives during
// the run is not visible here.
QXDragDemo::Verdict QXDragDemo::verdict(bool grantedAtStart, const Tally& tally) {
    if (!grantedAtStart) return {"no grant in the run", 3};
    if (tally.panelTicks >= 1 && tally.offTicks == 0)
        return {"placement PASS (grant already held, so no grant measured)", 0};
    return {"placement FAIL", 3};
}

std::string QXDragDemo::refusal(std::optional<double> idleSeconds) {
    nlohmann::ordered_json line;
    line["refused"] = refusedText;
    // Truncation keeps a near miss honest: 119.9 s prints 119, not 120. An unknown idle time
    // prints null.
    line["idle_s"] = idleSeconds ? nlohmann::json(static_cast<long long>(std::trunc(*idleSeconds))) : nlohmann::json();
    return line.dump();
}

std::string QXDragDemo::unknownPane(const std::string& name) {
    nlohmann::ordered_json line;
    line["error"] = "unknown pane " + name + "; use accessibility, screenRecording, inputMonitoring or fullDiskAccess";
    // The name may hold bytes that are not UTF-8; they are replaced so that the error line can
    // still be written.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string QXDragDemo::startLine(const std::string& pane, const std::string& title, const std::string& os,
                                  const std::string& bundle, bool grantedAtStart) {
    nlohmann::ordered_json line;
    line["pane"] = pane;
    line["title"] = title;
    line["os"] = os;
    line["bundle"] = bundle;
    line["granted_at_start"] = grantedAtStart;
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string QXDragDemo::tickLine(const Tick& tick) {
    nlohmann::ordered_json line;
    line["t"] = tick.t;
    // A default-made JSON value is null, so the key is present in each tick line even when no card
    // stands.
    line["panel"] = tick.panel ? rect(*tick.panel) : nlohmann::json();
    // This desktop has no settings window to dock under: the card stands in
    // the application's own window or nowhere.
    line["settings"] = nullptr;
    line["docked_under"] = nullptr;
    line["placement"] = tick.panel ? "in-window" : "none";
    line["front"] = tick.front.empty() ? std::string("?") : tick.front;
    // This value is true or null, never false, so a reader must not test it against false.
    line["auth_dialog"] = tick.authDialog ? nlohmann::json(true) : nlohmann::json();
    line["granted"] = tick.granted;
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string QXDragDemo::grantedLine() { return R"({"granted":true})"; }

std::string QXDragDemo::doneLine(const Tally& tally, bool granted, const std::string& verdict) {
    nlohmann::ordered_json line;
    line["done"] = true;
    line["auth_dialog_seen"] = tally.authTicks > 0;
    line["granted"] = granted;
    line["panel_ticks"] = tally.panelTicks;
    line["off_ticks"] = tally.offTicks;
    line["verdict"] = verdict;
    // The plain dump throws on text that is not UTF-8. The texts made by `verdict` are ASCII, and
    // another caller's text must at least be valid UTF-8.
    return line.dump();
}

}  // namespace qx
