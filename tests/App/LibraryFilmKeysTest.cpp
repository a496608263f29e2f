// The keys over a library film in the real application (its root made in this
// process, as a windowed launch makes it): the home grid behind the picture
// keeps its cursor, and Escape is the film's way back.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include "App/InProcessLaunch.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Shortcuts/KeyRouter.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// Puts the home grid's cursor on the first tile, plays a film over it and
// presses Down and Escape; tells what became of the cursor and the film.
// Exits: run inside EXPECT_EXIT.
[[noreturn]] void pressOverAFilm(const fs::path& support) {
    test::launchAndTell(support, "FILM KEYS", [](AppGraph& g) -> std::string {
        const auto visible = g.objects().presence.visible();
        if (visible.empty()) return "no channels on Home";
        g.channels().showingChannels = true;
        g.channels().cursor = visible[0].id;
        UnifiedItem film;
        film.peer = "den";
        film.entry.id = "film";
        film.entry.title = "Night Train";
        film.entry.kind = "video";
        g.shell().play(film, true);
        KeyRouter& keys = g.routeKeys();
        keys.handle({GDK_KEY_Down, 0, nullptr});
        const bool kept = g.channels().cursor.get() == visible[0].id;
        const bool escape = keys.handle({GDK_KEY_Escape, 0, nullptr});
        return std::string("cursor ") + (kept ? "kept" : "moved") + ", Escape " + (escape ? "taken" : "passed") +
               ", film " + (g.shell().nowPlaying.get() ? "playing" : "stopped") + ", cursor " +
               (g.channels().cursor.get() ? "still there" : "gone");
    });
}

TEST(LibraryFilmKeys, TheGridBehindAFilmKeepsItsCursorAndEscapeStopsTheFilm) {
    const fs::path support = test::freshFolder("film-keys-support");
    EXPECT_EXIT(pressOverAFilm(support), ::testing::ExitedWithCode(0),
                "FILM KEYS: \\[cursor kept, Escape taken, film stopped, cursor still there\\]");
}

}  // namespace
}  // namespace orlen
