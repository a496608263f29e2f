/*
 * Builds a view under a fixed light or dark appearance, sets it on a coloured box and passes that
 * box to the caller's writer. The three methods are layers: lightThenDark supplies palette colours
 * and path printing to eachScheme, which calls write once per scheme.
 */
#include "SchemeShot/SchemeShot.hpp"

#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace orlen {

int SchemeShot::write(const Writer& write, const std::filesystem::path& folder, const std::string& name, bool dark,
                      const std::string& ground, int width, const Make& make) {
    // Declared before the backdrop, so it is destroyed after it and the view never outlives the
    // appearance it was made under.
    FakeAppearance appearance(AppearanceTraits{dark ? ColorScheme::dark : ColorScheme::light});
    auto backdrop = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto css = Gtk::CssProvider::create();
    // The provider is added to this one widget's style context, so boxes inside the view keep
    // their own background.
    css->load_from_data("box { background-color: " + ground + "; }");
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    backdrop->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
    backdrop->append(*make(appearance));
    return write(*backdrop, width, dark, folder, name, 0.4);
}

int SchemeShot::eachScheme(const Writer& write, const std::filesystem::path& folder, const std::string& stem,
                           int width, const Ground& ground, const Make& make, const Drawn& drawn) {
    int status = 0;
    for (bool dark : {false, true}) {
        const std::string name = stem + (dark ? "-dark" : "-light");
        // Qualified because the parameter write hides the method of that name.
        const int written = SchemeShot::write(write, folder, name, dark, ground(dark), width, make);
        if (written == 0) {
            if (drawn) drawn(folder / (name + ".png"));
        } else if (status == 0) {
            // Keeps the first failure without stopping: light 2 and dark 3 answer 2, and the dark
            // picture is still attempted.
            status = written;
        }
    }
    return status;
}

int SchemeShot::lightThenDark(const Writer& write, const std::filesystem::path& folder, const std::string& stem,
                              int width, std::ostream& out, const MakeIn& make) {
    // The palette is picked from the appearance because a Make is not told the scheme directly.
    return eachScheme(
        write, folder, stem, width, [](bool dark) { return Palette::forScheme(dark).background.cssHex(); },
        [&](Appearance& appearance) { return make(appearance, Palette::forScheme(appearance.isDark())); },
        [&out](const std::filesystem::path& png) { out << png.string() << "\n"; });
}

}  // namespace orlen
