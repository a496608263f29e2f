/*
 * Runs numbered check actions that environment variables switch on. The owner registers actions
 * with setMember() and then calls arm() for a range of numbers, which tests each table row in the
 * range against the environment and runs its action at once or through timers. Registration has to
 * come first, because an armed row without an action is only logged. Pending timers are kept in
 * one list that the destructor cancels. The report helpers write, extend and remove files named by
 * topic in the setup's folder.
 */
#include "Shell/VerificationHooks.hpp"

#include <cstdlib>

#include "Platform/AppendFile.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"

namespace orlen {

const std::vector<VerificationHooks::Row>& VerificationHooks::table() {
    using A = Arming;
    // A row holds its number, variable, arming rule, start delays in seconds and, optionally, a
    // repeat interval. An empty delay list means the action runs inside arm() itself. Row 3 runs
    // twice, 3 and 5.5 seconds after arming; row 2 runs after 1 second and then goes on every
    // second.
    static const std::vector<Row> rows = {
        {1, "ORLEN_VERIFY_CONTROL", A::one, {3}},
        {2, "ORLEN_PROBE_TVSTATE", A::one, {1}, 1},
        {3, "ORLEN_PROBE_TVSTATE_KEY", A::one, {3, 5.5}},
        {4, "ORLEN_PROBE_SETTINGSKEY", A::one, {3}},
        {5, "ORLEN_PROBE_JUMP", A::present, {5}},
        {6, "ORLEN_PROBE_NETFLIX_HISTORY", A::one, {}},
        {7, "ORLEN_PROBE_WATCHLINKS", A::nonEmpty, {}},
        {8, "ORLEN_PROBE_CRYPTO", A::one, {}},
        {9, "ORLEN_PROBE_KEYCHAIN", A::one, {}},
        {10, "ORLEN_PROBE_TVMODE", A::one, {4}},
        {11, "ORLEN_PROBE_EXTDISPLAY", A::present, {}},
        {12, "ORLEN_PROBE_EXTDISPLAY_SELFTEST", A::one, {}},
        {13, "ORLEN_VERIFY_WARMPLAN", A::one, {}},
        {14, "ORLEN_VERIFY_AUDIODEVICES", A::one, {6}},
        {15, "ORLEN_VERIFY_AIRPLAY", A::one, {14}},
        {16, "ORLEN_VERIFY_MENUS", A::one, {12}},
        {17, "ORLEN_VERIFY_SONOS", A::one, {}},
        {18, "ORLEN_VERIFY_JAR", A::one, {10}},
        {19, "ORLEN_VERIFY_LIBKEYS", A::one, {}},
        {20, "ORLEN_VERIFY_KEYNAV", A::oneOrPhoto, {4}},
        {21, "ORLEN_VERIFY_SHORTCUT", A::present, {3}},
    };
    return rows;
}

const VerificationHooks::Row* VerificationHooks::row(int number) {
    for (const auto& r : table())
        if (r.number == number) return &r;
    return nullptr;
}

bool VerificationHooks::armed(Arming arming, const std::optional<std::string>& value) {
    // An unset variable arms nothing under any rule. An empty value arms `present` alone, and "0"
    // arms both `present` and `nonEmpty`.
    if (!value) return false;
    switch (arming) {
        case Arming::one: return *value == "1";
        case Arming::present: return true;
        case Arming::nonEmpty: return !value->empty();
        case Arming::oneOrPhoto: return *value == "1" || *value == "photo";
    }
    return false;
}

bool VerificationHooks::armed(const Row& row, const EnvMap& environment) {
    auto it = environment.find(row.variable);
    return armed(row.arming, it == environment.end() ? std::nullopt : std::optional(it->second));
}

double VerificationHooks::shortcutDelay(const EnvMap& environment) {
    auto it = environment.find("ORLEN_VERIFY_SHORTCUT_AT");
    if (it == environment.end() || it->second.empty()) return 3;
    const char* text = it->second.c_str();
    char* end = nullptr;
    double seconds = std::strtod(text, &end);
    // The whole text must be a number from 0 to 1e9, else the delay is 3. So "2.5" gives 2.5,
    // while "2.5s", "-1" and "1e10" give 3. The negated comparison also catches NaN, which fails
    // every ordering test.
    if (end != text + it->second.size() || !(seconds >= 0) || seconds > 1e9) return 3;
    return seconds;
}

std::filesystem::path VerificationHooks::folderFrom(const EnvMap& environment) {
    auto it = environment.find("TMPDIR");
    // A relative path is passed over, since where it led would depend on the working directory.
    if (it != environment.end() && !it->second.empty() && it->second.front() == '/') return it->second;
    return "/tmp";
}

VerificationHooks::VerificationHooks(EnvMap environment, std::shared_ptr<Timeline> time)
    : VerificationHooks(std::move(environment), std::move(time), Setup{}) {}

VerificationHooks::VerificationHooks(EnvMap environment, std::shared_ptr<Timeline> time, Setup setup)
    : environment_(std::move(environment)), time_(std::move(time)), setup_(std::move(setup)) {
    // Filled in here so that notBuilt() can call it without a check.
    if (!setup_.log) setup_.log = [](const std::string& line) { Log::line(line); };
}

VerificationHooks::~VerificationHooks() {
    *alive_ = false;
    // The timer callbacks use `this`, so they are cancelled while the members they reach still
    // exist.
    for (auto& t : timers_) t.cancel();
}

// A second action under the same number replaces the first. Timers look the action up when they
// fire, so one already pending runs the new action.
void VerificationHooks::setMember(int number, Member member) { members_[number] = std::move(member); }

std::optional<std::string> VerificationHooks::value(const std::string& variable) const {
    auto it = environment_.find(variable);
    return it == environment_.end() ? std::nullopt : std::optional(it->second);
}

// Both ends of the range are included. Nothing records what has been armed, so calling this again
// for the same range runs or schedules its actions once more.
std::vector<int> VerificationHooks::arm(int first, int last) {
    std::vector<int> armedNow;
    for (const auto& r : table()) {
        if (r.number < first || r.number > last || !armed(r, environment_)) continue;
        // Noted before the action is looked for, so the answer also names armed rows that have no
        // action.
        armedNow.push_back(r.number);
        if (!members_.contains(r.number)) {
            notBuilt(r.variable);
            continue;
        }
        // This hook takes its delay from the environment, and the row's own list is not read.
        if (r.number == shortcutHook) {
            start(r, shortcutDelay(environment_));
            continue;
        }
        if (r.starts.empty()) {
            // Runs to its end before the next row is looked at.
            members_.at(r.number)();
            continue;
        }
        for (double delay : r.starts) start(r, delay);
    }
    return armedNow;
}

void VerificationHooks::start(const Row& row, double delay) {
    int number = row.number;
    double every = row.every;
    // The number and interval are copied, so the callback does not depend on the row. The action
    // is known to exist because arm() has checked for it.
    keep(time_->after(delay, [this, alive = std::weak_ptr(alive_), number, every] {
        if (alive.expired()) return;
        members_.at(number)();
        if (every > 0) repeat(number, every);
    }));
}

void VerificationHooks::repeat(int number, double every) {
    keep(time_->after(every, [this, alive = std::weak_ptr(alive_), number, every] {
        if (alive.expired()) return;
        members_.at(number)();
        // The next run is scheduled after the action returns, so runs do not overlap and a slow
        // action pushes the later ones back.
        repeat(number, every);
    }));
}

void VerificationHooks::keep(MainQueue::Timer timer) {
    // Fired timers go, so the repeating hook does not grow the list for ever.
    std::erase_if(timers_, [](const MainQueue::Timer& t) { return !t.active(); });
    timers_.push_back(std::move(timer));
}

void VerificationHooks::after(double seconds, std::function<void()> fn) {
    // The function is dropped unrun if the hooks are gone by then.
    keep(time_->after(seconds, [alive = std::weak_ptr(alive_), fn = std::move(fn)] {
        if (!alive.expired()) fn();
    }));
}

std::filesystem::path VerificationHooks::reportPath(const std::string& topic, const std::string& extension) const {
    // The extension brings its own dot: topic "jump" with ".txt" gives "orlen-jump.txt" in the
    // folder.
    return setup_.folder / ("orlen-" + topic + extension);
}

bool VerificationHooks::writeReportAt(const std::filesystem::path& path, const std::string& text) {
    // The write answers with a failure or nothing, so an empty answer is success. Mode 0600 lets
    // the owner alone read and write the report.
    return !AtomicFile::write(path, text, 0600).has_value();
}

bool VerificationHooks::writeReport(const std::string& topic, const std::string& text,
                                    const std::string& extension) const {
    return writeReportAt(reportPath(topic, extension), text);
}

bool VerificationHooks::appendReport(const std::string& topic, const std::string& text, bool create) const {
    AppendFile::Options options;
    options.create = create;
    // The path uses the default extension, so a report written under another one is not extended
    // here.
    return AppendFile::append(reportPath(topic), text, options);
}

void VerificationHooks::removeReport(const std::string& topic) const {
    std::error_code ignored;
    // With an error code passed in, a file that is missing or cannot be removed throws nothing and
    // is not reported.
    std::filesystem::remove(reportPath(topic), ignored);
}

void VerificationHooks::notBuilt(const std::string& variable) const {
    setup_.log("ORLEN_VERIFY: " + variable + " is set, but its hook is not part of this build");
}

}  // namespace orlen
