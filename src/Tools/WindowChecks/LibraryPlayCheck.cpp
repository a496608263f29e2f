/*
 * Starts a film and judges its playback from two readings and a running pulse of the main loop.
 * run() creates one shared Run, which the heartbeat and both measuring steps use. The first step
 * stores the position and saves a picture; the last stops the heartbeat, compares positions and
 * writes the report. Engine and host are looked up afresh each time, so a player that is missing
 * or has gone is reported as "nil" and does not stop the check.
 */
#include "WindowChecks/LibraryPlayCheck.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <gtkmm/window.h>

#include "MediaEngine/MPVEngine.hpp"
#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "Shell/VerificationHooks.hpp"
#include "WindowChecks/MainWindowHooksVerify.hpp"

namespace orlen {

namespace {
std::string twoPlaces(std::optional<double> v) {
    if (!v) return "nil";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", *v);
    return buf;
}
const char* yesNo(bool b) { return b ? "true" : "false"; }
std::string textOrNil(const std::optional<std::string>& s) { return s ? *s : "nil"; }
}  // namespace

// State of one playback, owned by the callbacks of the two measuring steps. The heartbeat's timer
// lives inside it and refers back only weakly, since a strong reference would make a cycle.
struct LibraryPlayCheck::Run {
    explicit Run(double now) : heart(now) {}
    Heartbeat heart;
    MainQueue::Timer timer;
    bool beating = true;
    bool frameSeen = false;
    std::optional<double> atFirst;
};

void LibraryPlayCheck::Heartbeat::beat(double now) {
    const double gap = now - last;
    // Every gap counts towards the worst, but only one above the threshold gets a line. With start
    // 0, last 2.44 and now 2.50, the gap of 0.06 gives "60ms ending t+2.50s".
    worst = std::max(worst, gap);
    if (gap > gapWorthALine) gaps.push_back(gapLine(gap, now - start));
    last = now;
}

std::string LibraryPlayCheck::gapLine(double gap, double sinceStart) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.0fms ending t+%.2fs", gap * 1000, sinceStart);
    return buf;
}

bool LibraryPlayCheck::advancing(std::optional<double> atFirst, std::optional<double> atLast) {
    // A missing first reading becomes infinity, which makes the difference minus infinity; a
    // missing last one counts as 0. From 4.00 to 9.90 is advancing, from 4.00 to exactly 5.00 is
    // not.
    return atLast.value_or(0) - atFirst.value_or(std::numeric_limits<double>::infinity()) > 1.0;
}

std::optional<UnifiedItem> LibraryPlayCheck::firstVideo(const std::vector<UnifiedItem>& items) {
    // The list's own order decides, and the kind must be exactly "video".
    for (const auto& item : items)
        if (item.entry.kind == "video") return item;
    return std::nullopt;
}

int LibraryPlayCheck::strayWindows(const std::vector<Window>& windows) {
    static constexpr std::string_view suffix = " - mpv";
    int n = 0;
    // Only the end of the title counts: "Film - mpv" is counted, "mpv - Film" is not.
    for (const auto& w : windows) n += w.title.ends_with(suffix) ? 1 : 0;
    return n;
}

std::string LibraryPlayCheck::report(const Reading& r) {
    // The labels "t+5", "t+11" and, further down, "over-50ms" are plain text. Change them together
    // with firstStep, lastStep and gapWorthALine, or the report will misname its numbers.
    std::string text = std::string("engine=") + (r.engine ? "alive" : "nil") + " time-pos t+5=" + twoPlaces(r.atFirst) +
                       " t+11=" + twoPlaces(r.atLast) + " advancing=" + yesNo(advancing(r.atFirst, r.atLast)) + "\n";
    text += "hwdec-current=" + textOrNil(r.hwdec) + " video=" + textOrNil(r.video) + "\n";
    text += std::string("layer-first-frame-on-screen=") + yesNo(r.firstFrameOnScreen) + "\n";
    char buf[64];
    std::snprintf(buf, sizeof buf, "main-thread-worst-gap-ms=%.0f\n", r.worst * 1000);
    text += buf;
    std::string gaps;
    for (const auto& g : r.gaps) gaps += (gaps.empty() ? "" : ", ") + g;
    text += "main-thread-gaps-over-50ms=" + (r.gaps.empty() ? std::string("none") : gaps) + "\n";
    for (const auto& w : r.windows)
        text += "window class=" + w.className + " visible=" + yesNo(w.visible) + " title=" + w.title + "\n";
    text += "stray-mpv-windows=" + std::to_string(strayWindows(r.windows)) + "\n";
    text += "state=done\n";
    return text;
}

std::string LibraryPlayCheck::stepLine(int t, const MPVEngine* engine, std::optional<double> position) {
    return "t+" + std::to_string(t) + "s engine=" + (engine ? "alive" : "nil") + " time-pos=" + twoPlaces(position) +
           " video=" + textOrNil(engine ? engine->videoFormat() : std::nullopt) +
           " audio=" + textOrNil(engine ? engine->audioCodec() : std::nullopt);
}

LibraryPlayCheck::LibraryPlayCheck(Parts parts) : p_(std::move(parts)) {}
LibraryPlayCheck::~LibraryPlayCheck() { *alive_ = false; }

void LibraryPlayCheck::log(const std::string& line) const {
    if (p_.log)
        p_.log(tag + line);
    else
        Log::tagged(tag, line);
}

std::string LibraryPlayCheck::reportPath() const {
    // The variable, when set, replaces the whole path, not just the folder.
    if (auto out = p_.frame.value(MainWindowHooksVerify::playOutVariable)) return *out;
    return p_.frame.reportPath(reportTopic).string();
}

bool LibraryPlayCheck::frameTo(MPVEngine& engine, const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // A folder of this user only: nobody else can plant anything in it.
    auto folder = FileSystem::makePrivateFolderIn(target.parent_path(), ".orlen-frame-");
    if (!folder) return false;
    const fs::path inside = *folder / target.filename();
    bool ok = engine.screenshotToFile(inside.string());
    std::error_code ec;
    // symlink_status does not follow links, so a link under this name fails the test, as does a
    // missing file even when the engine reported success.
    ok = ok && fs::is_regular_file(fs::symlink_status(inside, ec));
    // The mode is narrowed before the rename, so the picture never appears at its final path with
    // wider permissions.
    if (ok) fs::permissions(inside, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    // The rename takes the place of whatever the target names, a link included.
    ok = ok && !ec && FileSystem::renameReplacing(inside, target) == 0;
    // Runs after success and failure alike, and only once `ec` has been read, because it
    // overwrites it.
    fs::remove_all(*folder, ec);
    return ok;
}

void LibraryPlayCheck::run() {
    const auto item = firstVideo(p_.items ? p_.items() : std::vector<UnifiedItem>{});
    if (!item) {
        log("no video in the library to play");
        return;
    }
    log("starting '" + item->entry.title + "' from " + item->peer);
    p_.play(*item, false);
    // The clock starts after play() has returned, so the time spent inside that call is not part
    // of any gap or of the first-frame time.
    auto run = std::make_shared<Run>(p_.frame.time().monotonic());
    beat(run);
    std::weak_ptr<bool> alive = alive_;
    // Both steps are scheduled up front and each holds the Run, so it lives until the later one
    // has fired. measure() tells them apart by the same int conversion used here.
    for (int t : {int(firstStep), int(lastStep)})
        p_.frame.after(t, [this, alive, run, t] {
            if (!alive.expired()) measure(run, t);
        });
}

void LibraryPlayCheck::beat(std::shared_ptr<Run> run) {
    // A one-shot timer made anew at each tick: a late tick shows the loop was busy.
    std::weak_ptr<Run> weak = run;
    run->timer = p_.frame.time().after(tick, [this, weak] {
        auto run = weak.lock();
        // The Run may be gone or the last step may have ended the pulse; either way the timer is
        // not set again.
        if (!run || !run->beating) return;
        const double now = p_.frame.time().monotonic();
        run->heart.beat(now);
        noteFirstFrame(*run, now);
        // Set again only after this tick's work, so a normal gap is the tick plus that work, a
        // little over 10 ms.
        beat(run);
    });
}

void LibraryPlayCheck::noteFirstFrame(Run& run, double now) {
    if (run.frameSeen) return;
    // There may be no host yet just after the start; the next tick simply tries again. The logged
    // time can therefore trail the real one by about a tick, or by longer when the loop is busy.
    MPVHostView* host = p_.hosts.current();
    if (!host || !host->firstFrameOnScreen()) return;
    run.frameSeen = true;
    log(firstFrameLine(now - run.heart.start));
}

std::string LibraryPlayCheck::firstFrameLine(double sinceStart) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "first frame on screen t+%.2fs", sinceStart);
    return buf;
}

void LibraryPlayCheck::measure(std::shared_ptr<Run> run, int t) {
    MPVHostView* host = p_.hosts.current();
    MPVEngine* engine = host ? host->engine() : nullptr;
    const auto position = engine ? engine->timePosition() : std::nullopt;
    log(stepLine(t, engine, position));
    if (t == int(firstStep)) {
        run->atFirst = position;
        if (engine) {
            const std::string picture = p_.frame.reportPath(frameTopic, ".png").string();
            // This runs on the main thread while the heartbeat is still going, so any time it
            // blocks the loop shows up among the gaps.
            log(std::string("asked mpv for its own frame -> ") + yesNo(frameTo(*engine, picture)) + " at " + picture);
        }
        return;
    }
    // The pulse ends before the final readings, so the work of making the report is not measured
    // as a gap.
    run->beating = false;
    run->timer.cancel();
    Reading r;
    r.engine = engine != nullptr;
    r.atFirst = run->atFirst;
    r.atLast = position;
    if (engine) {
        r.hwdec = engine->hwdecCurrent();
        r.video = engine->videoFormat();
    }
    r.firstFrameOnScreen = host && host->firstFrameOnScreen();
    r.worst = run->heart.worst;
    r.gaps = run->heart.gaps;
    if (p_.windows)
        for (Gtk::Window* w : p_.windows())
            r.windows.push_back(Window{G_OBJECT_TYPE_NAME(w->gobj()), w->get_visible(), std::string(w->get_title())});
    const std::string text = report(r);
    // Logged before the file is written, so the result survives in the log even when the write
    // fails.
    log(text);
    const std::string path = reportPath();
    if (auto failure = AtomicFile::write(path, text, 0600)) log("could not write the report to " + path + ": " + *failure);
}

}  // namespace orlen
