#include "App/AppKeys.hpp"

#include "App/AppGraph.hpp"
#include "App/FrontPlayers.hpp"
#include "App/TelevisionBinding.hpp"
#include "Commands/TileKeys.hpp"
#include "Commands/WindowKeys.hpp"
#include "Home/HomeGridKeyMonitor.hpp"
#include "Shell/WindowMemory.hpp"

namespace orlen {

AppKeys::AppKeys(AppGraph& graph) : graph_(graph) {
    // The library player is the host view that attached last.
    library_.player = [&graph]() -> std::optional<LibraryKeys::Player> {
        auto* host = graph.playerHosts().current();
        if (!host) return std::nullopt;
        const auto& item = host->currentItem();
        return LibraryKeys::Player{item.has_value(), item && item->entry.kind == "video", host->engine(), host};
    };
    library_.webViewHasFocus = [] { return TileKeys::webViewHasFocus(); };
    library_.toggleFullScreen = [&graph] { WindowMemory::toggleFullScreen(graph.television()); };
    library_.playPause = [&graph] { graph.front().run(FrontCommand::Kind::playPause); };
}

KeyRouter::WindowAnswer AppKeys::windowKeys(const KeyRouter::Press& press, const std::optional<KeyCombo>& chord) {
    return WindowKeys::answer(press, chord, graph_.channels());
}

void AppKeys::perform(ShortcutAction action) { graph_.actions().perform(action); }

bool AppKeys::gridKey(const std::string& key) {
    // The top shelf moves its own focus with the arrows.
    if (graph_.shelfHasKeys()) return false;
    // A library film covers the grid: its arrows, Return and Escape are the
    // player's (volume, play/pause, its way back), not a cursor's behind it.
    if (graph_.front().front() == FrontRule::Surface::libraryPlayer) return false;
    // On the home grid with no cursor yet, the first arrow brings the cursor
    // in (keys and the remote's directions alike).
    return HomeGridKeyMonitor::press(key, graph_.channels(), graph_.objects().presence,
                                     [this](const std::string& k) { return graph_.actions().gridKey(k); });
}

bool AppKeys::settingsSearch(GtkWindow* keyWindow) { return graph_.settingsSearch().find(keyWindow); }

bool AppKeys::libraryKeys(const KeyCombo& chord) {
    // The library player's keys while its film or music is what is in front
    // (a channel page over music keeps the page's keys).
    const FrontRule::Surface front = graph_.front().front();
    if (front != FrontRule::Surface::libraryPlayer && front != FrontRule::Surface::music) return false;
    // Escape over a film is the player's way back, as its back button.
    if (front == FrontRule::Surface::libraryPlayer && chord == KeyCombo{"Escape"} && !TileKeys::webViewHasFocus())
        if (FrontPlayer* player = graph_.front().inFront(); player && player->leave()) return true;
    return LibraryKeys::handle(graph_.objects().shortcuts, chord, library_);
}

bool AppKeys::tileKeys(const KeyCombo& chord) {
    if (TileKeys::failedPageEscape(chord, graph_.pool(), graph_.channels())) {
        perform(ShortcutAction::backToChannels);
        return true;
    }
    return TileKeys::handle(graph_.objects().shortcuts, chord, graph_.pool(), graph_.channels());
}

}  // namespace orlen
