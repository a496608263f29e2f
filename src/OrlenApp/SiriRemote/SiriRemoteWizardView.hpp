#pragma once
// The "Apple TV Remote" window's content: where the remote stands (with an
// Apple TV, not connected, connected but not obeyed, driving Orlen), the
// remote drawn with what each button does or the two buttons to hold, the
// wizard's current step (the pairing card), the swipe recording, and the
// buttons that pair, give back, bind a connected remote or cancel. It keeps
// nothing of its own: everything is read from the engine and the listener on
// their coalesced changes. Its widgets are made once; a change sets only the
// texts, colours, visibility and order that differ from what is shown.
// Main loop only.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm.h>

#include "ChannelKeys/RemoteSituation.hpp"
#include "OrlenApp/SiriRemote/RemoteLook.hpp"
#include "OrlenApp/SiriRemote/SiriRemoteDiagram.hpp"
#include "OrlenApp/SiriRemote/SiriRemotePairingCard.hpp"
#include "Platform/Timeline.hpp"
#include "Settings/SettingsOpener.hpp"

namespace orlen {

class SiriRemoteWizardView : public Gtk::Box {
public:
    struct Options {
        bool scrolls = true;  // the window: the middle scrolls; a snapshot lays it out at full height
        // "More Remote Settings…" opens it on the remote's section; an
        // off-screen picture, whose button is never pressed, has none.
        SettingsOpener* settings = nullptr;
        // The control log, for the window's shape.
        std::function<void(const std::string&)> log;
    };

    static constexpr int minWidth = 560;
    static constexpr int minHeight = 420;
    static constexpr int idealWidth = 600;
    static constexpr int idealHeight = 660;

    // `time` paces the report of the window's shape.
    SiriRemoteWizardView(SiriRemoteParts parts, std::shared_ptr<Timeline> time, Options options);
    ~SiriRemoteWizardView() override;

    static bool moving(const SiriRemotePairing::Stage& stage) { return SiriRemotePairingCard::moving(stage); }
    RemoteSituation situation() const;
    std::string statusLine() const;
    // Shows the current state now (changes show on the next loop turn by themselves).
    void rebuild();

private:
    void makeWhere();
    void makeBar();
    void rebuildHeader();
    void rebuildWhere();
    void rebuildBar();
    void recolour(bool dark);
    void applyDefault();
    // A grey text that follows the scheme.
    Gtk::Label* mutedText(const std::string& words, RemoteLook::Font font = RemoteLook::Font::callout);
    Gtk::Box* bullet(const std::string& markup);

    SiriRemoteParts parts_;
    Options options_;
    // The header's line.
    RemoteSymbol* statusMark_ = nullptr;
    Gtk::Label* statusText_ = nullptr;
    SiriRemoteDiagram* diagram_ = nullptr;
    // The situation and the swipe recording, hidden while a flow is under way.
    Gtk::Box* where_ = nullptr;
    RemoteSymbol* headMark_ = nullptr;
    Gtk::Label* headText_ = nullptr;
    Gtk::Label* because_ = nullptr;
    Gtk::Label* step_ = nullptr;
    Gtk::Box* wait_ = nullptr;
    std::optional<std::pair<RemoteSituation, bool>> headShown_;  // the situation and scheme the headline shows
    Gtk::Button* record_ = nullptr;
    Gtk::Spinner* recording_ = nullptr;
    Gtk::Label* reports_ = nullptr;
    Gtk::Label* verdict_ = nullptr;
    // The bottom bar.
    Gtk::Box* bar_ = nullptr;
    Gtk::Box* actions_ = nullptr;
    Gtk::Button* more_ = nullptr;
    Gtk::Button* use_ = nullptr;
    Gtk::Button* giveBack_ = nullptr;
    Gtk::Button* pair_ = nullptr;
    Gtk::Button* cancel_ = nullptr;
    Gtk::Button* default_ = nullptr;
    std::optional<bool> barFlowing_;  // how the bar is laid out: Cancel beside More Remote Settings…, or the row above it
    std::vector<Gtk::Label*> muted_;
    std::optional<bool> dark_;  // the scheme the muted texts are in
    std::vector<sigc::connection> connections_;
};

}  // namespace orlen
