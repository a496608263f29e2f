#pragma once
// The Settings pane of "Navigation": the sidebar, the home screen's layout and
// selection look, what the window opens to and how full screen behaves, when
// Orlen closes itself after being left unused (at home and away), how many
// channel pages stay ready ("Ready channels") and where the library player's
// sound goes.
//
// It owns no setting: every control shows its preference key live (a change
// made elsewhere redraws it) and writes the key the moment the person changes
// it; a stored value no option has shows no choice and stays as it is until
// the person picks one. Two probes, the router of this network and the memory
// of the web pages, run on the pane's worker each time the pane comes on
// screen and hand their answers back to the main loop. Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/switch.h>

#include "ChannelKeys/IdleQuitPolicy.hpp"
#include "Core/Setting.hpp"
#include "Channels/WarmPlan.hpp"
#include "MediaEngine/MPVEngine.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/SerialQueue.hpp"
#include "Settings/DensityForm.hpp"

namespace orlen {

class HelpLine;
class Observable;
class SegmentedChoice;
class ShortcutStore;

class NavigationSettingsCompact : public DensityForm {
public:
    // The pane's words and the rules of its derived texts.
    struct Copy {
        static constexpr const char* sidebar = "Sidebar";
        static constexpr const char* home = "Home";
        static constexpr const char* onLaunch = "On launch";
        static constexpr const char* notInUse = "When not in use";
        static constexpr const char* ready = "Ready channels";
        static constexpr const char* sound = "Sound";
        static constexpr const char* recentPrefix = "Recently watched rows: ";
        static constexpr const char* checking = "Checking this network\u2026";
        static constexpr const char* atHome = "Right now: at home.";
        static constexpr const char* traveling = "Right now: traveling.";
        static constexpr const char* travelingNoRouter =
            "Right now: traveling (no router to save on this connection).";
        static constexpr const char* notMyHome = "Not my home network";
        static constexpr const char* myHome = "This is my home network";
        static constexpr const char* measuring = "Measuring\u2026";
        static constexpr const char* measureAgain = "Measure again";
        static constexpr const char* thisOutput = "This computer's output";

        // "Never" for 0, else the minutes and " minutes unused".
        static std::string closeAfter(int minutes);
        // "1 minute", else the minutes and " minutes".
        static std::string dropAfter(int minutes);
        // The sentence under "Ready channels" for the stored flag and level.
        static std::string readyConsequence(bool adapts, const std::string& warmRaw);
        // The "Keep ready" choice the stored flag and level read as.
        static std::string readyChoice(bool adapts, const std::string& warmRaw);
        static std::string memory(const std::optional<long>& megabytes);
        // The home-network row's status and its button's title (empty: no button).
        static std::string here(const std::optional<IdleQuitPolicy::Place>& place, bool hasRouter);
        static std::string hereButton(const std::optional<IdleQuitPolicy::Place>& place, bool hasRouter);
    };

    // What the pane drives of the rest of the application.
    struct Services {
        // The chords the tooltips name; the tooltips follow its changes.
        ShortcutStore& shortcuts;
        // The watch history; its change notice makes the sidebar read the row count again.
        Observable& recent;
        // The channel view pool: works the level in force out again after
        // "orlen.warmAuto" changed, and keeps a fixed level (saving "orlen.warmLevel").
        std::function<void()> reconsider;
        std::function<void(WarmLevel)> storeLevel;
        // The web pages' memory in megabytes (none when it cannot be read);
        // runs on the pane's worker.
        std::function<std::optional<long>()> measure;
        // The engine of the library player on screen, or null.
        std::function<MPVEngine*()> engine;
        // The folder holding net/route and net/arp ("/proc").
        std::filesystem::path proc = "/proc";
        // The sidebar mode forced for a verification run, if any.
        std::optional<std::string> forcedSidebarMode;
    };

    // `showReady` shows "Ready channels"; `onlyReady` leaves out every other
    // section; `more`, when given, makes a section placed after the last one.
    NavigationSettingsCompact(const SettingsContext& context, Services services, bool showReady, bool onlyReady,
                              std::function<Gtk::Widget*()> more = {});
    ~NavigationSettingsCompact() override;

    // The two probes; each answer reaches the pane on the main loop.
    void readHere();
    void readMB();

    // The titles of the sections shown, in order.
    std::vector<std::string> sectionTitles() const;
    std::string readyChoice() const;
    void setReadyChoice(const std::string& value);
    std::string sidebarMode() const;
    int recentCap() const;

    const std::optional<IdleQuitPolicy::Place>& herePlace() const { return herePlace_; }
    bool hereHasRouter() const { return hereHasRouter_; }
    const std::optional<long>& webMB() const { return webMB_; }
    const std::vector<AudioDevice>& audioDevices() const { return audioDevices_; }

    // The controls, for those that look at the pane.
    SegmentedChoice* segmented(const std::string& key);
    // The choice of a key (a ChoicePicker<std::string> or <int>); "readyChoice"
    // for "Keep ready".
    Gtk::Widget* choice(const std::string& key);
    Gtk::Switch* toggle(const std::string& key);
    Gtk::SpinButton& recentSpin() { return recentSpin_; }
    Gtk::Label& recentLabel() { return recentLabel_; }
    Gtk::Label& hereStatus() { return hereStatus_; }
    Gtk::Button& hereButton() { return hereButton_; }
    Gtk::Label& memoryLabel() { return memory_; }
    Gtk::Button& measureButton() { return measureAgain_; }
    Gtk::Widget& idleMinutesRow() { return *idleRow_; }
    HelpLine& consequence() { return *consequence_; }
    // The sound picker's options (title, device name), in order.
    const std::vector<std::pair<std::string, std::string>>& soundOptions() const { return soundOptions_; }
    void chooseSound(const std::string& device);
    // The tooltips built from the chords, as last built.
    std::string peekTooltip() const;
    std::string sameSpaceTooltip() const;

private:
    struct Toggle {
        std::string key;
        bool fallback;
        Gtk::Switch* control;
    };

    Gtk::Widget* sidebarSection();
    Gtk::Widget* homeSection();
    Gtk::Widget* launchSection();
    Gtk::Widget* idleSection();
    Gtk::Widget* readySection();
    Gtk::Widget* soundSection();
    SegmentedChoice* segment(const std::string& key, std::string fallback,
                             std::vector<std::pair<std::string, std::string>> options);
    SegmentedChoice* segment(const Setting<std::string>& setting,
                             std::vector<std::pair<std::string, std::string>> options) {
        return segment(setting.key(), setting.fallback(), std::move(options));
    }
    Gtk::Switch* flag(const std::string& key, bool fallback);
    Gtk::Switch* flag(const Setting<bool>& setting) { return flag(setting.key(), setting.fallback()); }
    template <class V>
    Gtk::Widget* picker(const std::string& label, const std::string& key, V fallback,
                        std::vector<std::pair<std::string, V>> options, std::function<void(const V&)> after = {});
    template <class V>
    Gtk::Widget* picker(const std::string& label, const Setting<V>& setting,
                        std::vector<std::pair<std::string, V>> options, std::function<void(const V&)> after = {}) {
        return picker<V>(label, setting.key(), setting.fallback(), std::move(options), std::move(after));
    }
    // The stored text; a stored value of another type is "" (it matches no
    // option), none stored is `fallback`.
    std::string text(const std::string& key, const std::string& fallback) const;
    std::string text(const Setting<std::string>& setting) const { return text(setting.key(), setting.fallback()); }
    // Redraws every control from the store and builds the chord tooltips again.
    void redraw();
    void showHere();
    void showMemory();
    void buildSound();
    void appeared();
    void stepRecent();

    const SettingsContext context_;
    Services services_;
    const bool showReady_;
    const bool onlyReady_;
    // The sidebar mode in force when the pane was made: the key's default.
    const std::string modeDefault_;
    std::vector<std::string> titles_;

    std::vector<std::pair<std::string, SegmentedChoice*>> segments_;
    std::vector<Toggle> toggles_;
    std::vector<std::function<void()>> pickers_;
    std::vector<std::pair<std::string, Gtk::Widget*>> choices_;
    bool syncing_ = false;
    Gtk::Box* peekRow_ = nullptr;
    Gtk::Box* sameSpaceRow_ = nullptr;
    Gtk::SpinButton recentSpin_;
    Gtk::Label recentLabel_;
    int shownCap_ = 0;

    std::optional<IdleQuitPolicy::Place> herePlace_;
    bool hereHasRouter_ = false;
    Gtk::Box hereRow_;
    Gtk::Label hereStatus_;
    Gtk::Button hereButton_;

    std::optional<long> webMB_;
    Gtk::Box memoryRow_;
    Gtk::Label memory_;
    Gtk::Button measureAgain_;
    Gtk::Widget* idleRow_ = nullptr;
    HelpLine* consequence_ = nullptr;

    std::vector<AudioDevice> audioDevices_;
    std::vector<std::pair<std::string, std::string>> soundOptions_;
    Gtk::Box soundSlot_;

    std::vector<Defaults::Token> observed_;
    sigc::connection chords_;
    // Held weakly by the answers of the probes and the store's notices from other threads.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last, so it finishes its probes before anything above goes.
    std::unique_ptr<SerialQueue> worker_;
};

}  // namespace orlen
