/*
 * Presses the sidebar command twice over several main-loop turns and judges the answers.
 * startIfAsked() arms the first timer, and step() runs one stage per timer, keeping its place in
 * stage_, the evidence in presses_ and the report text in lines_. The last stage, or the first
 * when the sidebar is forced, calls finish(), which writes the report, logs it and quits.
 */
#include "WindowChecks/SidebarFlipProbe.hpp"

#include "Platform/Log.hpp"
#include "Rail/RailState.hpp"
#include "Rail/RemoteRailBridge.hpp"
#include "Shell/VerificationHooks.hpp"

namespace orlen {

namespace {
const char* word(bool b) { return b ? "true" : "false"; }
}  // namespace

std::string SidebarFlipProbe::Reading::text() const {
    return std::string("shown=") + word(shown()) + " collapsed=" + word(collapsed) + " hovering=" + word(hovering) +
           " remoteHeld=" + word(remoteHeld);
}

SidebarFlipProbe::Reading SidebarFlipProbe::Reading::of(const RailState& rail) {
    // remoteHeld is only reported; shown() goes by the other two, so collapsed=true with
    // hovering=true counts as shown.
    return Reading{rail.collapsed.get(), rail.hovering.get(), rail.remoteFocusHeld().get()};
}

SidebarFlipProbe::SidebarFlipProbe(VerificationHooks& frame, RemoteRailBridge& bridge, std::optional<Request> request,
                                   std::function<void()> quit, std::function<void(const std::string&)> log)
    : frame_(frame), bridge_(bridge), request_(std::move(request)), quit_(std::move(quit)), log_(std::move(log)) {
    if (!log_) log_ = [](const std::string& line) { Log::line(line); };
}

void SidebarFlipProbe::startIfAsked(RailState& rail) {
    if (!request_ || started_) return;
    // Set before the wait, so another dispatch within those 3 s starts no second run. The timers
    // keep `rail` by reference, so it must live until the run ends.
    started_ = true;
    frame_.after(3, [this, &rail] { step(rail); });
}

// The three checks are independent, so one run can give three sentences, and an empty list means a
// pass. Presses of false, true, true, true, false give one: the second press is reported with
// opened=true, shown=false.
std::vector<std::string> SidebarFlipProbe::failures(const Presses& p) {
    std::vector<std::string> out;
    if (p.shownBefore) out.push_back("the sidebar was already shown before the first press, so the press proves nothing");
    if (!p.openedFirst || !p.shownAfterFirst)
        out.push_back(std::string("the first press did not open the sidebar (opened=") + word(p.openedFirst) +
                      ", shown=" + word(p.shownAfterFirst) + ")");
    if (p.openedSecond || p.shownAfterSecond)
        out.push_back(std::string("the second press did not close it (opened=") + word(p.openedSecond) +
                      ", shown=" + word(p.shownAfterSecond) + ")");
    return out;
}

// One stage per call; each stage but the last schedules the next a second on.
void SidebarFlipProbe::step(RailState& rail) {
    const bool onChannel = request_->onChannel;
    auto next = [this, &rail] { frame_.after(1, [this, &rail] { step(rail); }); };
    // The increment comes before the case body runs, so the next timer enters the following stage.
    switch (stage_++) {
        case 0:
            lines_.push_back(std::string("sidebar flip probe, onChannel=") + word(onChannel));
            // A forced sidebar never gives the remote's command to its state.
            if (rail.forced()) {
                lines_.push_back(
                    "NOT MEASURED: RemoteRailBridge.toggle is nil, so the app never filled the hook the sidebar "
                    "verb calls");
                finish();
                return;
            }
            // The first press is expected to open the sidebar, so the run starts by closing it and
            // reads the state a second later.
            rail.close();
            next();
            return;
        case 1: {
            auto reading = Reading::of(rail);
            lines_.push_back("before:      " + reading.text());
            // The state is read before the press; the press's return value is kept now, and its
            // effect is read one stage later.
            presses_.shownBefore = reading.shown();
            presses_.openedFirst = bridge_.toggle(onChannel);
            next();
            return;
        }
        case 2: {
            auto reading = Reading::of(rail);
            lines_.push_back(std::string("first press: returned opened=") + word(presses_.openedFirst) + ", " +
                             reading.text());
            presses_.shownAfterFirst = reading.shown();
            presses_.openedSecond = bridge_.toggle(onChannel);
            next();
            return;
        }
        default: {
            auto reading = Reading::of(rail);
            lines_.push_back(std::string("second press: returned opened=") + word(presses_.openedSecond) + ", " +
                             reading.text());
            presses_.shownAfterSecond = reading.shown();
            lines_.push_back(onChannel
                                 ? "note: on a channel the open state must be collapsed=true hovering=true (floating)"
                                 : "note: at Home the open state must be collapsed=false (the wide sidebar)");
            // The floating or wide form named in the note is left to the reader: failures() checks
            // only opened and shown.
            auto failed = failures(presses_);
            if (failed.empty()) {
                lines_.push_back("PASS: one press opened it, the next closed it");
            } else {
                std::string text = "FAIL: ";
                for (std::size_t i = 0; i < failed.size(); ++i) text += (i ? "; " : "") + failed[i];
                lines_.push_back(text);
            }
            finish();
        }
    }
}

void SidebarFlipProbe::finish() {
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    // The report and the log lines go out before quitting, since quit_ may end the application.
    VerificationHooks::writeReportAt(request_->path, text);
    for (const auto& line : lines_) log_(logPrefix + line);
    if (quit_) quit_();
}

}  // namespace orlen
