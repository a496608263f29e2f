/*
 * Keeps a series with its display settings and draws it by one path: show() stores the inputs,
 * refresh() computes a look from them and the shell state, and present() gets the result. The
 * state's changed signal runs the same refresh over the stored inputs. Clicks and menu actions
 * reach run(), which acts on the look computed last.
 */
#include "Library/ShowTile.hpp"

namespace orlen {

ShowTile::ShowTile(ShellState& state, ArtworkLoader* loader)
    : Glib::ObjectBase("OrlenShowTile"), LibraryTile(state, loader), palette_(Palette::light()) {
    state_.changed.connect(sigc::mem_fun(*this, &ShowTile::refresh));
}

ShowTile::ShowTile(ShellState& state, ArtworkLoader* loader, const Show& show, const Palette& palette, bool isMine,
                   std::optional<double> fixedRatio)
    : ShowTile(state, loader) {
    this->show(show, palette, isMine, fixedRatio);
}

void ShowTile::show(const Show& show, const Palette& palette, bool isMine, std::optional<double> fixedRatio) {
    show_ = show;
    palette_ = palette;
    isMine_ = isMine;
    fixedRatio_ = fixedRatio;
    // look_.nextUp points into show_.episodes, so a replaced show_ needs a new look before run()
    // reads the pointer.
    refresh();
}

void ShowTile::refresh() {
    look_ = ShowTileLook::of(show_, isMine_, fixedRatio_, state_.model.isCloud(show_.peer), [this](const UnifiedItem& e) {
        const auto* p = state_.progress(e);
        return p && p->finished;
    });
    std::optional<std::string> artwork;
    if (!show_.episodes.empty()) artwork = show_.episodes.front().artworkURL;
    present({look_.ratio, look_.glyph, look_.bar, false, look_.badge}, palette_, artwork, show_.name, look_.caption,
            look_.cloud, look_.accessibilityText);
}

void ShowTile::run(const std::string& action) {
    if (show_.episodes.empty()) return;
    if ((action == "click" || action == "play") && look_.nextUp) {
        // A copy, so the call does not lean on look_, which a refresh replaces.
        const UnifiedItem next = *look_.nextUp;
        state_.play(next, false);
    } else if (action == "playFromStart") {
        const UnifiedItem first = show_.episodes.front();
        state_.play(first, true);
    }
}

}  // namespace orlen
