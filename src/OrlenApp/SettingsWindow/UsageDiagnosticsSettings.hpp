#pragma once
// The Settings pane of "Usage and diagnostics": the usage counts kept on this
// computer and their reset, the switch of automatic reports, a report sent on
// request with the support code it got back, and the last support codes. It
// owns no data. With a running hub it reads the hub's counts and codes and
// sends through it; without one it reads "usage.json" and "codes.json" of the
// support folder's "diagnostics", and both buttons stay off. It reads both
// again each time it comes on screen, after a send ends and after a reset.
//
// The switch shows the stored "orlen.diagnostics.autoReport" as the
// diagnostics hub obeys it (absent reads off); only the user's turn writes
// it. Each change of the stored value to off tells the hub, so the automatic
// reports waiting to be sent are dropped. Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include "OrlenDiagnostics/CodeStore.hpp"
#include "OrlenDiagnostics/SendOutcome.hpp"
#include "OrlenDiagnostics/UsageCounters.hpp"
#include "Platform/Defaults.hpp"
#include "Settings/DensityForm.hpp"
#include "SettingsWindow/UsageDiagnosticsHub.hpp"

namespace orlen {

class AppPaths;
class Clock;
class HelpLine;
class SettingsValue;

class UsageDiagnosticsSettings : public DensityForm {
public:
    // The pane's words.
    struct Copy {
        static constexpr const char* usageTitle = "Usage on this computer";
        static constexpr const char* usageHelp =
            "Counts of app activity stay on this computer until they are included in a diagnostics report.";
        static constexpr const char* countingSince = "Counting since";
        static constexpr const char* reset = "Reset counts";
        static constexpr const char* resetHelp =
            "Clears these counts. Reports waiting to send keep their original counts.";
        static constexpr const char* reportsTitle = "Diagnostics reports";
        static constexpr const char* autoReport = "Send a report automatically after an unexpected quit";
        static constexpr const char* autoReportHelp =
            "Sends at most one automatic report a day if Orlen Player quits unexpectedly.";
        static constexpr const char* send = "Send report now";
        static constexpr const char* sending = "Sending report\u2026";
        static constexpr const char* supportCode = "Support code: ";
        static constexpr const char* copy = "Copy";
        static constexpr const char* shareHelp = "Share this code with support so they can find your report.";
        static constexpr const char* lastCode = "Last support code";
        static constexpr const char* lastAutomatic = "Last automatic report";
        static constexpr const char* noneYet = "None yet";
        static constexpr const char* how = "What a report contains\u2026";
        static constexpr const char* howText =
            "A report includes the Orlen Player version and build, your Linux kernel version, your computer's "
            "model name, why the report was sent, and how long the session ran as a broad time range. It also "
            "includes usage counts from this pane and counts of file playback, channel loading, and sign-in "
            "transfer issues. Reports go to the Marivone Studios feedback service. Support can use your code to "
            "find the report for 90 days.";
        static constexpr const char* mostOften = "Most often";
        static constexpr std::array<const char*, 5> buckets{"under 10 seconds", "under 1 minute",
                                                            "under 10 minutes", "under 1 hour",
                                                            "1 hour or longer"};

        // The title of an event's row.
        static std::string row(UsageEvent event);
        // The help line an outcome shows under the send button; none for a
        // delivered report (its code shows instead) and for the outcomes that
        // show nothing.
        static std::optional<std::string> outcomeLine(const SendOutcome& outcome);
    };

    struct Parts {
        // The running hub; null when diagnostics did not start.
        std::shared_ptr<UsageDiagnosticsHub> hub;
        // Whose support folder holds the diagnostics files read without a hub.
        const AppPaths& paths;
        // The ICU locale dates are written in.
        std::string locale;
        // When the pane is made: the start of its counting period until counts are read.
        const Clock& clock;
    };

    UsageDiagnosticsSettings(const SettingsContext& context, Parts parts);
    ~UsageDiagnosticsSettings() override;

    // Reads the counts and the codes again (from the hub, else from the files)
    // and shows them.
    void refresh();
    // The text beside an event's row: its count, and for a timed event the
    // duration bucket most of its spans fell in.
    std::string value(UsageEvent event) const;
    static std::string value(const UsageCounters::State& usage, UsageEvent event);
    // The completion of a send: on the main loop, the send ends with `outcome`
    // and the pane reads again. Any thread, while the pane lives (the hub's
    // completion holds the pane weakly instead).
    void send(const SendOutcome& outcome);
    // The two buttons' actions.
    void sendReport();
    void resetCounts();

    // A stored code as shown: its display form, " · " and its date; "None yet"
    // without one.
    std::string recordText(const std::optional<CodeStore::Record>& record) const;
    // Seconds since 1970 as a medium date with a short time in the pane's locale.
    std::string date(double seconds) const;

    const UsageCounters::State& usage() const { return usage_; }
    const CodeStore::State& codes() const { return codes_; }
    bool sending() const { return sending_; }
    const std::optional<SendOutcome>& outcome() const { return outcome_; }
    bool autoReport() const { return autoReport_; }

    Gtk::Switch& autoReportSwitch() { return switch_; }
    Gtk::Button& resetButton() { return reset_; }
    Gtk::Button& sendButton() { return send_; }
    Gtk::Button& copyButton() { return copy_; }
    // The selectable "Support code: …" of a delivered report.
    Gtk::Label& supportCode() { return code_; }
    // The value label of an event's row, "Counting since" and the two code rows.
    Gtk::Label& eventValue(UsageEvent event);
    Gtk::Label& countingSince();
    Gtk::Label& lastCode();
    Gtk::Label& lastAutomatic();
    // Whether the delivered report's code row, or the help line of another
    // outcome, is shown; the line's text.
    bool showsSupportCode() const;
    bool showsOutcomeLine() const;
    std::string outcomeLineText() const;

private:
    void show();
    // Ends the send with `outcome` on the main loop, when the pane is still `alive` there.
    void sendEnded(std::weak_ptr<bool> alive, SendOutcome outcome);
    void storedChanged();
    void userTurned();

    const SettingsContext context_;
    Parts parts_;
    UsageCounters::State usage_;
    CodeStore::State codes_;
    bool sending_ = false;
    std::optional<SendOutcome> outcome_;
    bool autoReport_ = false;
    bool syncingSwitch_ = false;

    std::array<SettingsValue*, UsageEvent::wireNames.size()> eventRows_{};
    SettingsValue* since_ = nullptr;
    SettingsValue* lastCode_ = nullptr;
    SettingsValue* lastAutomatic_ = nullptr;
    Gtk::Button reset_;
    Gtk::Switch switch_;
    Gtk::Button send_;
    Gtk::Box delivered_;
    Gtk::Label code_;
    Gtk::Button copy_;
    HelpLine* shareHelp_ = nullptr;
    HelpLine* outcomeLine_ = nullptr;
    Defaults::Token stored_;
    // Held weakly by the completions and the store's notices from other threads.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
