#pragma once
// The frame of the verification hooks: small built-in measurements a test run
// switches on with an "ORLEN_VERIFY_" or "ORLEN_PROBE_" variable. The frame
// knows the 21 hooks in the order the main window's start-up work arms them,
// how each variable arms its hook, when each hook starts (at once, or one-shot
// timers on the main loop; the television-state hook repeats every second),
// and where reports go ("<folder>/orlen-<topic>.txt", written whole through a
// temporary file and a rename with mode 0600; the one appended report is
// opened without following a link and must belong to this user). The members,
// which do the measuring, are handed in by their owners; a hook armed without
// its member says so in the log. Main thread only.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

class VerificationHooks {
public:
    // How a variable's value arms its hook (compared as text, exactly).
    enum class Arming {
        one,         // exactly "1"
        present,     // set at all, the empty text included
        nonEmpty,    // at least one character
        oneOrPhoto,  // "1" or "photo"
    };
    struct Row {
        int number;
        const char* variable;
        Arming arming;
        // Seconds from the arming to each start; empty: at once (inside the
        // arming). The shortcut hook's delay comes from its own variable.
        std::vector<double> starts;
        // Seconds between repeats after the first start; 0: no repeat.
        double every = 0;
    };
    // The 21 hooks in arming order.
    static const std::vector<Row>& table();
    static const Row* row(int number);

    static bool armed(Arming arming, const std::optional<std::string>& value);
    static bool armed(const Row& row, const EnvMap& environment);
    // "ORLEN_VERIFY_SHORTCUT_AT" read whole as a decimal number; 3 when absent
    // or unreadable.
    static double shortcutDelay(const EnvMap& environment);
    static constexpr int shortcutHook = 21;

    // Where the reports of a run go: $TMPDIR when it names a folder by an
    // absolute path, else "/tmp".
    static std::filesystem::path folderFrom(const EnvMap& environment);

    struct Setup {
        std::filesystem::path folder = "/tmp";
        // Where a hook armed without a member is reported; the log when empty.
        std::function<void(const std::string& line)> log;
    };

    // The hooks' delays and repeats run on `time`.
    VerificationHooks(EnvMap environment, std::shared_ptr<Timeline> time);
    VerificationHooks(EnvMap environment, std::shared_ptr<Timeline> time, Setup setup);
    ~VerificationHooks();
    VerificationHooks(const VerificationHooks&) = delete;
    VerificationHooks& operator=(const VerificationHooks&) = delete;

    // The measurement of hook `number`, run at each of its starts. A member
    // that needs the variable's value reads `value(variable)`.
    using Member = std::function<void()>;
    void setMember(int number, Member member);
    bool hasMember(int number) const { return members_.contains(number); }

    // Arms hooks `first` to `last` (inclusive) in table order; answers the
    // numbers of the hooks it armed.
    std::vector<int> arm(int first, int last);

    const EnvMap& environment() const { return environment_; }
    std::optional<std::string> value(const std::string& variable) const;

    // Report files, "orlen-<topic><extension>" in the folder.
    std::filesystem::path reportPath(const std::string& topic, const std::string& extension = ".txt") const;
    // Writes the whole report (a failure changes nothing and is answered false).
    bool writeReport(const std::string& topic, const std::string& text, const std::string& extension = ".txt") const;
    // `create` false: only an existing report is appended to.
    bool appendReport(const std::string& topic, const std::string& text, bool create = true) const;
    // Removes a report (a missing one is no error).
    void removeReport(const std::string& topic) const;
    // Logs that `variable` arms a hook whose member is not part of this build.
    void notBuilt(const std::string& variable) const;
    // Writes a whole report to `path` the same way.
    static bool writeReportAt(const std::filesystem::path& path, const std::string& text);

    // Work a member schedules on the frame's time line (kept until the frame goes).
    void after(double seconds, std::function<void()> fn);
    Timeline& time() { return *time_; }

private:
    void start(const Row& row, double delay);
    void repeat(int number, double every);
    void keep(MainQueue::Timer timer);

    EnvMap environment_;
    std::shared_ptr<Timeline> time_;
    Setup setup_;
    std::map<int, Member> members_;
    std::vector<MainQueue::Timer> timers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
