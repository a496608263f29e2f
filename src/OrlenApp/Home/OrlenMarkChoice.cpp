/*
 * Maps the stored mark name to a choice, and a choice to its palette, picture file and window
 * icon. Reading falls back step by step: an unknown stored name gives the shipped mark, and a
 * picture that cannot be used gives the vector art and the program's own icon. `apply` joins these
 * steps for the windows' default icon.
 */
#include "Home/OrlenMarkChoice.hpp"

#include <algorithm>
#include <system_error>

#include <gdkmm/display.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/window.h>

#include "Core/Ascii.hpp"
#include "OrlenMarkKit/OrlenMarkPaths.hpp"
#include "Platform/Defaults.hpp"
#include "Home/HomeSettings.hpp"

namespace orlen {

const std::vector<OrlenMarkChoice>& OrlenMarkChoice::all() {
    static const std::vector<OrlenMarkChoice> cases{Case::v5Ember, Case::c1White, Case::c3Teal};
    return cases;
}

std::optional<OrlenMarkChoice> OrlenMarkChoice::fromRaw(std::string_view raw) {
    for (const auto& c : all())
        if (c.rawValue() == raw) return c;
    return std::nullopt;
}

std::string_view OrlenMarkChoice::rawValue() const {
    switch (case_) {
        case Case::v5Ember: return "v5-ember";
        case Case::c1White: return "c1-white";
        case Case::c3Teal: return "c3-teal";
    }
    return "v5-ember";
}

OrlenMarkChoice OrlenMarkChoice::shipped() {
    // Lower-cased because `fromRaw` compares exactly: "V5-ember" matches as "v5-ember". Worked out
    // once, at the first call.
    static const OrlenMarkChoice choice =
        fromRaw(Ascii::lower(std::string(OrlenMarkPaths::shipped))).value_or(OrlenMarkChoice(Case::v5Ember));
    return choice;
}

OrlenMarkChoice OrlenMarkChoice::stored(const Defaults& defaults) {
    return fromRaw(HomeSettings::mark.read(defaults)).value_or(shipped());
}

// The teal mark shares the white palette, which is what gets drawn when its picture is absent.
std::string_view OrlenMarkChoice::palette() const { return case_ == Case::v5Ember ? "V5-ember" : "C1-white"; }

std::optional<std::filesystem::path> OrlenMarkChoice::rasterPath(const MarkFiles& files) const {
    if (case_ != Case::c3Teal || files.dataFolder.empty()) return std::nullopt;
    auto path = files.marks() / ("mark-" + std::string(rawValue()) + ".png");
    std::error_code error;
    // The error-code overload does not throw; a failed lookup counts as no file.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

Glib::RefPtr<Gdk::Texture> OrlenMarkChoice::rasterIcon(const MarkFiles& files) const {
    auto path = rasterPath(files);
    if (!path) return {};
    try {
        return Gdk::Texture::create_from_filename(path->string());
    } catch (const Glib::Error&) {
        return {};  // unreadable: the vector art stands in
    }
}

std::string OrlenMarkChoice::windowIconName(const MarkFiles& files) const {
    // Loads the picture instead of just testing the path, so a damaged file also leads to the
    // program's own icon.
    return rasterIcon(files) ? tealIconName : iconName;
}

void OrlenMarkChoice::apply(const Defaults& defaults, const MarkFiles& files) {
    if (auto display = Gdk::Display::get_default(); display && !files.dataFolder.empty()) {
        auto theme = Gtk::IconTheme::get_for_display(display);
        const auto icons = files.icons().string();
        const auto paths = theme->get_search_path();
        // Repeated calls add the folder once.
        if (std::find(paths.begin(), paths.end(), icons) == paths.end()) theme->add_search_path(icons);
    }
    Gtk::Window::set_default_icon_name(stored(defaults).windowIconName(files));
}

void OrlenMarkChoice::migrateToShippedOnce(Defaults& defaults) {
    if (HomeSettings::markMigratedToV5.read(defaults)) return;
    // The flag makes later calls return early, so a "c1-white" picked after this run is kept.
    HomeSettings::markMigratedToV5.write(defaults, true);
    if (HomeSettings::mark.stored(defaults) == std::optional<std::string>("c1-white"))
        HomeSettings::mark.write(defaults, std::string(shipped().rawValue()));
}

}  // namespace orlen
