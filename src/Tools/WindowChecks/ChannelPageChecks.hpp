#pragma once
// The channel-page checks of the main window's dispatch: the channel-open
// step, the key-space check ("orlen-keyspace.txt"), the find-watch check
// ("orlen-channel-links.txt") and the channel verification with its optional
// Play press ("orlen-channel-verify.txt", rewritten whole at every write,
// and the picture "orlen-channel-snap.png"); the library playback check is
// handed on to LibraryPlayCheck. Every check talks to the channel page on
// screen through short scripts calling the key layer's page functions.
//
// On this desktop: keys are XTEST presses into the focused main window, so
// they take the application's own key path into the page; Command is Ctrl
// (the scripts send {ctrlKey:true}); the picture is the page's visible area
// at its size in points, written through a temporary file and a rename with
// mode 0600 like every report. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Channels/ChannelWebView.hpp"
#include "Channels/GObjectRef.hpp"
#include "WindowChecks/MainWindowHooks.hpp"

namespace Gtk {
class Window;
}

namespace orlen {

class KeySink;
class LibraryPlayCheck;
class PageOnScreen;
class PlayPress;

class ChannelPageChecks final : public PageHooks {
public:
    static constexpr const char* keySpaceTopic = "keyspace";
    static constexpr const char* linksTopic = "channel-links";
    static constexpr const char* verifyTopic = "channel-verify";
    static constexpr const char* snapTopic = "channel-snap";
    static constexpr int playTries = 20;
    static constexpr double probeSettle = 0.6;
    static constexpr double probeEvery = 1.0;
    static constexpr double pressEvery = 1.6;
    static constexpr double holdAfter = 0.6;
    static constexpr double readAfter = 2.5;
    static constexpr double urlAfter = 1.5;
    static constexpr unsigned urlLimit = 60;
    static constexpr int clickAttempts = 11;

    using Answer = ChannelWebView::ScriptAnswer;
    // The text of an answer: the string, else "ERR " + the error, else "ERR nil".
    static std::string text(const Answer& answer);
    // The string, else "nil".
    static std::string orNil(const Answer& answer);
    // Any value in its text form, else "nil".
    static std::string valueOrNil(const Answer& answer);
    // A probe that shows a playing video.
    static bool plays(const std::string& probe);

    // The names of "ORLEN_VERIFY_KEYSPACE": split at commas, empty pieces
    // dropped, else the whole value.
    static std::vector<std::string> keyNames(const std::string& value);
    // "d", "s", "f" stand for themselves; anything else is Space.
    static std::string reported(const std::string& name);
    static std::string keysym(const std::string& name);
    // `when` seconds after the answer that starts the presses: the i-th press
    // at i x 1.6 s, the hold and hover at the last + 0.6 s, the readings at
    // the last + 2.5 s.
    static double pressAt(int i) { return pressEvery * i; }
    static double readingsAt(int n) { return pressAt(n - 1) + readAfter; }

    // The page scripts.
    static const char* harvestScript();
    static const char* playClickScript();
    static const char* diagnosisScript();
    static const char* hoverScript();

    struct Parts {
        VerificationHooks& frame;
        ChannelState& channels;
        const PageOnScreen& page;
        PlayPress& presser;
        LibraryPlayCheck& library;
        // The main window, or null.
        std::function<Gtk::Window*()> mainWindow;
        // A key sink into the display, or none with the reason.
        std::function<std::unique_ptr<KeySink>(std::string* error)> keys;
    };
    explicit ChannelPageChecks(Parts parts);
    ~ChannelPageChecks() override;

    void run(const MainWindowHooksVerify::Entry& entry, const std::optional<Channel>& channel) override;

private:
    struct Verification;
    struct KeySpace;
    void openStep(const Channel& channel, std::shared_ptr<Verification> run);
    void keySpace(const Channel& channel);
    void awaitPlaying(std::shared_ptr<KeySpace> run, int tries, std::function<void(std::optional<std::string>)> then);
    void pressKeys(std::shared_ptr<KeySpace> run, const std::string& readAnswer);
    void findWatch(const Channel& channel);
    void launch(unsigned dispatch, const Channel& channel);
    void pressPlay(std::shared_ptr<Verification> run);
    void tryPlay(std::shared_ptr<Verification> run, int attempt);
    void probeAndKeys(std::shared_ptr<Verification> run);
    void probe(std::shared_ptr<Verification> run, const std::string& label, std::function<void()> then);
    void key(std::shared_ptr<Verification> run, const std::string& name, const std::string& mods, double delay,
             std::function<void()> then);
    void snapshot(std::shared_ptr<Verification> run);
    void write(const Verification& run) const;
    void writeKeySpace(const KeySpace& run) const;
    void after(double seconds, std::function<void()> fn);

    Parts p_;
    // The channel verification of each dispatch that asked for one.
    std::map<unsigned, std::shared_ptr<Verification>> verifications_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
