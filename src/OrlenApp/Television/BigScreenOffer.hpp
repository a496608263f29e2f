#pragma once
// Watches the attached screens and brings the main window onto a television
// when one is plugged in. The roster is the display roster's monitors plus the
// kernel's connected connectors that have no monitor of their own: one the
// kernel does not drive is "app-only" (plugged in but not in use), one it
// drives without a monitor of its own shows a copy of another (mirrored).
// After every change of the monitor list (settled 1.2 s) and when a 3 s poll
// of the connectors sees the offer keys change, BigScreenArrival decides:
// offer the move with the card, move at once, go back onto a television that
// blinked, or take back an open card. It also keeps the saved televisions and
// the declined screens, checks once at launch, and performs the move: cards
// closed, mirroring ended, the main window brought back, television mode
// entered once the television is a screen of its own, and only then saved.
//
// Main loop only. Log lines go out as "ORLEN_BIGSCREEN: ...".
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChannelKeys/BigScreenArrival.hpp"
#include "Core/Setting.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "Shell/DisplayRoster.hpp"

namespace orlen {

class Defaults;

// What the offer needs of the application above it.
class BigScreenHost {
public:
    virtual ~BigScreenHost() = default;
    virtual bool televisionActive() const = 0;
    virtual std::optional<std::string> televisionName() const = 0;
    // Television mode on the main window, on the screen named under
    // "orlen.tv.displayName"; its screen's name, or none when it refused.
    virtual std::optional<std::string> enterTelevision() = 0;
    // A visible main window exists.
    virtual bool hasMainWindow() const = 0;
    // Presents a minimised main window; nothing when one is visible.
    virtual void ensureWindow() = 0;
    // No television is attached any more: the lid setting goes back when
    // this application changed it.
    virtual void restoreLidSetting() = 0;
    // Opens the desktop's display settings; false when there are none.
    virtual bool openDisplaySettings() = 0;
    // The window class of the focused window, "?" when none.
    virtual std::string frontClass() const = 0;
    virtual void soundProbe() = 0;
};

// The card's surfaces (the main window's overlay, a window on the
// television, a desktop notification), shown and closed by the offer.
class BigScreenCards {
public:
    enum class Answer { move, notNow, notThisScreen };
    virtual ~BigScreenCards() = default;
    // Shows the card for `screen`; `own` is the television's monitor when it
    // has one. Answers how many surfaces were shown.
    virtual int show(const BigScreenArrival::Screen& screen, const DisplayRoster::Entry* own,
                     std::function<void(Answer)> answer) = 0;
    virtual void close() = 0;
    virtual int count() const = 0;
    // One probe report line per surface.
    virtual std::vector<std::string> describe() const = 0;
    // No surface needs focus before its first click acts.
    virtual bool actsOnFirstClick() const = 0;
};

// Ends mirroring for one screen: true when it ended, false when asked and
// refused, none when there is no way to ask.
using Unmirror = std::function<std::optional<bool>(const BigScreenArrival::Screen& screen, const std::string& connector)>;

class BigScreenOffer {
public:
    static constexpr const char* changed = "orlen.bigScreenChanged";
    static constexpr const char* televisionChanged = "orlen.televisionModeChanged";
    static constexpr const char* reportName = "orlen-bigscreen.txt";
    static constexpr double settleSeconds = 1.2;
    static constexpr double pollSeconds = 3.0;
    static constexpr double cardSeconds = 90;

    struct Options {
        std::function<std::vector<DisplayRoster::Entry>()> screens;
        std::filesystem::path drmRoot = DisplayRoster::standardDrmRoot;
        // A test instance: launch never returns to the television.
        bool testInstance = false;
        Unmirror unmirror;
        // Where the probe report goes (the temporary folder).
        std::filesystem::path reportFolder = std::filesystem::temp_directory_path();
        std::function<void(const std::string&)> log;
    };

    // Television mode's changes are heard, and the offer's own posted, on
    // `center`; its polls and cards run on `time`.
    BigScreenOffer(Defaults& defaults, BigScreenHost& host, BigScreenCards& cards, NotificationCenter& center,
                   std::shared_ptr<Timeline> time, Options options);
    ~BigScreenOffer();
    BigScreenOffer(const BigScreenOffer&) = delete;
    BigScreenOffer& operator=(const BigScreenOffer&) = delete;

    // Starts watching once; later calls do nothing.
    void start();
    bool started() const { return observing_; }

    // The monitor list changed: one evaluation 1.2 s after the last change.
    void scheduleEvaluate();
    void evaluate();
    void launchCheck(int tries);
    // The poll's tick: an evaluation when the offer keys changed.
    void poll();

    std::vector<BigScreenArrival::Screen> roster(bool named);
    // "NAME[KEY] built-in mirrored app-only, ..."
    static std::string describe(const std::vector<BigScreenArrival::Screen>& screens);

    std::optional<std::string> availableName() const;
    BigScreenArrival::Choice choice() const;
    struct Saved {
        std::string key, name;
        bool operator==(const Saved&) const = default;
    };
    std::vector<Saved> savedTelevisions() const;
    void forget(const std::string& key);
    void save(const BigScreenArrival::Screen& screen);
    void decline(const BigScreenArrival::Screen& screen);
    void moveOrlen(const BigScreenArrival::Screen& screen, const std::string& why);
    void onTelevisionChanged();

    void showCards(const BigScreenArrival::Screen& screen);
    void closeCards(const std::string& reason);
    const std::optional<std::string>& openKey() const { return openKey_; }

    // "roster", "mirrored", "app-only" or "click" (the report after a delay).
    void probe(const std::string& mode);
    // The television sound's probe (the host's).
    void probeSound() { host_.soundProbe(); }

    const std::vector<BigScreenArrival::Screen>& previous() const { return previous_; }
    int evaluations() const { return evaluations_; }

private:
    void line(const std::string& text) const;
    std::vector<BigScreenArrival::Screen> rosterFrom(std::vector<DisplayRoster::Entry> entries, bool named);
    std::vector<std::string> stringList(const Setting<SettingList>& setting) const;
    // The screens answered "Not This Screen".
    std::set<std::string> declinedNow() const;
    std::map<std::string, std::string> savedNames() const;
    void waitForOwnScreen(BigScreenArrival::Screen screen, int tries);
    void schedulePoll();
    void watchDisplay();
    void writeReport(const std::string& text) const;

    Defaults& defaults_;
    BigScreenHost& host_;
    BigScreenCards& cards_;
    std::shared_ptr<Timeline> time_;
    Options o_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool observing_ = false;
    std::vector<BigScreenArrival::Screen> previous_;
    // The monitors of the last full reading, which the poll reuses.
    std::vector<DisplayRoster::Entry> entries_;
    std::map<std::string, std::string> connectorOf_;
    std::map<std::string, double> offeredAt_;
    std::optional<BigScreenArrival::Left> leftBecauseGone_;
    std::optional<std::string> televisionKey_;
    std::optional<std::string> openKey_;
    MainQueue::Timer settle_, poll_, dismiss_, launchRetry_, waitRetry_, probeTimer_;
    NotificationCenter& center_;
    NotificationCenter::Token televisionToken_;
    std::function<void()> stopWatch_;
    int evaluations_ = 0;
    std::set<std::string> reported_;
};

}  // namespace orlen
