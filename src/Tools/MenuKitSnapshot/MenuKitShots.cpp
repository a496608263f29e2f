// The screenshot run's scenes and their writing.
#include "MenuKitSnapshot/MenuKitShots.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <system_error>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/snapshot.h>

#include "MenuKit/AccountRowLabel.hpp"
#include "MenuKit/MenuKitBridge.hpp"
#include "MenuKit/OPicker.hpp"
#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "QXMenuKit/QXFieldFace.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXPanelSurface.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "QXMenuKit/QXText.hpp"
#include "UserCommands/CommandTable.hpp"

namespace orlen {

namespace {

using qx::ColorScheme;
using qx::QXPreviewStyled;
using qx::QXStill;

// Runs `draw` with its origin moved to x, y. The save and restore keep the shift from reaching
// whatever is drawn afterwards.
void moved(Gtk::Snapshot& s, double x, double y, const std::function<void(Gtk::Snapshot&)>& draw) {
    gtk_snapshot_save(s.gobj());
    graphene_point_t p = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(s.gobj(), &p);
    draw(s);
    gtk_snapshot_restore(s.gobj());
}

// The scene with 24 points of space on every side.
QXPreviewStyled padded(QXPreviewStyled view) {
    // The view is captured by value because the lambda runs later, when the argument is gone.
    return QXPreviewStyled(view.live(), [view](const qx::QXMenuStyle& style, ColorScheme scheme) {
        QXStill inner = view.render(style, scheme);
        QXStill out;
        // Twice the 24 points, one for each side: a scene 300 wide becomes 348 wide and is drawn
        // from 24, 24.
        out.width = inner.width + 48;
        out.height = inner.height + 48;
        out.draw = [inner](Gtk::Snapshot& s) { moved(s, 24, 24, inner.draw); };
        return out;
    });
}

// The action does nothing, since the rows are only ever drawn here.
qx::QXMenuAction row(const std::string& title) { return qx::QXMenuAction(title, [] {}); }

qx::QXMenuSection section(std::initializer_list<std::string> titles) {
    std::vector<qx::QXMenuAction> rows;
    for (const std::string& t : titles) rows.push_back(row(t));
    return qx::QXMenuSection(std::move(rows));
}

// The account menu: the row label for a signed-out account in a 236 point
// frame (padded 16 across, 12 down), above the context render of the menu.
QXPreviewStyled accountMenuShot(std::vector<qx::QXMenuSection> sections) {
    return QXPreviewStyled(false, [sections](const qx::QXMenuStyle& style, ColorScheme scheme) {
        const AccountRowLabel label{AccountRowState{}, Palette::forScheme(scheme == ColorScheme::dark)};
        const QXStill menu = qx::QXMenuKitPreview::contextMenu(sections, std::nullopt, false, std::nullopt)
                                 .render(style, scheme);
        // Includes the 12 points above and below the label, which the paint rectangle takes off
        // again. A label 20 high gives 44, and the menu then starts at 50 after the gap of 6.
        const double labelH = label.height() + 24;
        QXStill out;
        // A menu wider than 236 widens the picture instead of being cut off; the label keeps its
        // own frame.
        out.width = std::max(236.0, menu.width);
        out.height = labelH + 6 + menu.height;
        out.draw = [=](Gtk::Snapshot& s) {
            label.paint(s, {16, 12, 236 - 32, labelH - 24});
            moved(s, 0, labelH + 6, menu.draw);
        };
        return out;
    });
}

// Three settings sections, each a header over a row with a picker's label
// and its closed face (at least 150 wide), on a 640 × 330 page.
QXPreviewStyled settingsRowsShot() {
    // `selected` indexes `titles` without a check, so it must be smaller than their count.
    struct Row {
        std::string header, label;
        std::vector<std::string> titles;
        std::size_t selected;
    };
    const std::vector<Row> rows = {
        {"When not in use", "At home, close Orlen after",
         {"Never", "15 minutes unused", "30 minutes unused", "60 minutes unused"}, 1},
        {"Big screen", "When a TV is plugged in",
         {"Offer to move Orlen there", "Move Orlen there automatically", "Do nothing"}, 0},
        {"Sound", "Play sound through", {"This computer's output", "Living Room Sonos Beam (AirPlay)"}, 0},
    };
    return QXPreviewStyled(false, [rows](const qx::QXMenuStyle& style, ColorScheme scheme) {
        const qx::QXResolved r = qx::QXMenuKitPreview::resolved(style, scheme);
        constexpr double width = 640, height = 330, side = 24, headerH = 20, gap = 14, rowPad = 10;
        QXStill out;
        out.width = width;
        out.height = height;
        out.draw = [=](Gtk::Snapshot& s) {
            // Drawing takes two passes: the first builds the closed faces and adds up the heights,
            // the second paints. The total has to be known before the first header can be placed
            // in the middle of the page.
            std::vector<qx::QXFieldFace> faces;
            double total = 0;
            for (auto& row : rows) {
                qx::QXFieldFace f;
                f.text = row.titles[row.selected];
                f.trailing = qx::QXGlyph::chevronDown;
                faces.push_back(f);
                // These are the same terms by which the second pass moves `y`. If only one of the
                // two is changed, the block is no longer centred.
                total += headerH + 6 + f.height() + 2 * rowPad;
            }
            // Gaps lie only between sections, so three rows add two gaps, 28 points. The unsigned
            // subtraction needs at least one row.
            total += gap * static_cast<double>(rows.size() - 1);
            // Starts the block on a whole point, so that the one-point card outlines are not
            // blurred across two: a leftover of 29 gives 14.5 and starts at 15.
            double y = std::round((height - total) / 2);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const auto& row = rows[i];
                qx::QXPaint::text(s, row.header, qx::QXFont::system(13, 600), {side + 4, y, width - 2 * side, headerH},
                                  r.t.muted);
                y += headerH + 6;
                const double rowH = faces[i].height() + 2 * rowPad;
                const qx::QXRect card{side, y, width - 2 * side, rowH};
                qx::QXPaint::roundedFill(s, card, 10, r.t.panel);
                qx::QXPaint::insideStroke(s, card, 10, 1, r.t.line);
                // The width is worked out from all the titles, not just the chosen one, so another
                // selection would not resize the picker.
                const double pickerW = OPickerWidth::width(row.titles, 150);
                // The picker ends 14 points inside the card's right edge. The card spans 24 to
                // 616, so a picker 150 wide starts at 452; the label below then runs from 38 to
                // 440 and stops 12 points short of it.
                const qx::QXRect face{card.x + card.width - 14 - pickerW, y + rowPad, pickerW, faces[i].height()};
                qx::QXPaint::text(s, row.label, qx::QXFont::system(15), {card.x + 14, y, face.x - card.x - 26, rowH},
                                  r.t.ink);
                faces[i].paint(s, face, r);
                y += rowH + gap;
            }
        };
        return out;
    });
}

// Each option arrives as value then label, while the kit's option takes the label first, hence the
// swap below. `selection` is matched by value: "15" marks "15 minutes unused".
QXPreviewStyled pick(const std::string& title, const std::vector<std::pair<std::string, std::string>>& options,
                     const std::string& selection) {
    std::vector<qx::QXMenuOption<std::string>> kit;
    for (auto& [value, label] : options) kit.emplace_back(label, value);
    return padded(qx::QXMenuKitPreview::menu<std::string>(title, kit, selection, std::nullopt, std::nullopt, 300, false));
}

// Every dialog gets a page 620 wide; a longer one has to ask for more height, as the code display
// does with 600.
QXPreviewStyled dialog(qx::QXDialogContent content, double height = 380) {
    return qx::QXMenuKitPreview::dialog(content, 620, height);
}

// A sign-in code as it is printed: two groups of five joined by a dash.
constexpr const char* kSampleCode = "7KQ2M-XR4PD";

}  // namespace

// Builds the full list of scenes without drawing them. A name becomes part of the file name, so it
// must be unique: a repeated one would overwrite the earlier picture while still being counted as
// written. `identity` affects only the text of the "up to date" notice.
std::vector<MenuKitShots::ShotItem> MenuKitShots::shotItems(const Identity& identity) {
    using Content = qx::QXDialogContent;
    Content codeShow{"Your sign-in code",
                     "Type this ten-character code once on each of your other computers. It keeps your Marivone "
                     "account from reading your sign-ins, so save it somewhere safe. Capitals and dashes don't matter. "
                     "The code never uses I, L, O, or U.",
                     "Copy and Continue", std::string("Cancel")};
    codeShow.field = Content::Field{"", kSampleCode};
    Content codeType{"Type the sign-in code",
                     "The ten characters your other computer showed you. Capitals and dashes do not matter.", "Continue",
                     std::string("Cancel")};
    codeType.field = Content::Field{kSampleCode, ""};
    return {
        {"pick-close-after", pick("At home, close Orlen after",
                                  {{"0", "Never"}, {"15", "15 minutes unused"}, {"30", "30 minutes unused"},
                                   {"60", "60 minutes unused"}},
                                  "15")},
        {"pick-big-screen", pick("When a TV is plugged in",
                                 {{"offer", "Offer to move Orlen there"}, {"move", "Move Orlen there automatically"},
                                  {"off", "Do nothing"}},
                                 "offer")},
        {"settings-rows", settingsRowsShot()},
        {"menu-account", padded(accountMenuShot({section({"Sign in to Marivone…"}),
                                                 section({"Settings…", CommandTable::windowItem(CommandTable::keyboardShortcuts)}),
                                                 section({"Apple TV Remote…", "Phone or iPad Remote…", "Clamshell Mode…"}),
                                                 section({"Check for Updates…", "About Orlen Player"})}))},
        {"menu-links", padded(qx::QXMenuKitPreview::actions({section({"IMDb", "Rotten Tomatoes", "Letterboxd", "Trakt"})},
                                                            "Links", std::nullopt))},
        {"dialog-updater-notice",
         dialog({"You're up to date", UpdaterWords::upToDateBody(identity.build, identity.version, "10:07am"), "OK"})},
        {"dialog-updater-confirm", dialog({"A new version is available", UpdaterWords::availableBody("0.30.0", 140),
                                           "Install and Relaunch", std::string("Later")})},
        {"dialog-sonos-failed",
         dialog({"Kitchen did not start",
                 "The speaker refused the track. It may be grouped with another room, playing from a different app, or "
                 "off the network. Open the Sonos app, make sure Kitchen is idle, and try again.",
                 "OK"})},
        {"dialog-signin-code-show", dialog(codeShow, 600)},
        {"dialog-signin-code-type", dialog(codeType)},
        {"dialog-signins-note",
         dialog({"Copied " + std::to_string(7) + " channel " + "sign-ins",
                 "Orlen copied your channel sign-ins from your Marivone account to this computer. Open a channel to check. "
                 "If a service asks you to confirm this computer, that's its own device check.",
                 "OK"})},
    };
}

// Draws the standard scenes; callers with scenes of their own use writeShotItems directly.
std::vector<std::string> MenuKitShots::writeShots(const std::filesystem::path& folder, const Identity& identity) {
    return writeShotItems(folder, shotItems(identity));
}

// Renders each item in light and then in dark, and returns the paths that were really written. An
// empty result can also mean that the toolkit could not start, for instance without a display.
std::vector<std::string> MenuKitShots::writeShotItems(const std::filesystem::path& folder,
                                                      const std::vector<ShotItem>& items) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);  // each write below fails on its own
    std::vector<std::string> written;
    // The toolkit is initialised for its fonts and render nodes only: no
    // window is made and nothing takes the focus.
    if (!gtk_is_initialized() && !gtk_init_check()) return written;
    // GTK was started through its C function, so gtkmm's own type and wrapper tables still have to
    // be set up before any of its classes are used.
    Gtk::init_gtkmm_internals();
    const qx::QXMenuStyle kitStyle = style();
    for (const auto& item : items) {
        for (const bool dark : {false, true}) {
            // The palette, the tokens and the scheme passed to the scene all follow the same
            // `dark`; mixing them would put one theme's menu on the other's background.
            const Tokens t = tokens(dark ? Palette::dark() : Palette::light(), dark);
            const qx::QXColor bg{t.bg.r, t.bg.g, t.bg.b, t.bg.a};
            const QXStill scene = item.view.render(kitStyle, dark ? ColorScheme::dark : ColorScheme::light);
            const auto path = folder / (item.name + (dark ? "-dark.png" : "-light.png"));
            // The background is filled first over the whole picture, because the scene paints on
            // top of it and leaves its margins untouched.
            auto failure = qx::QXRender::png(path, scene.width, scene.height, 1, [&](Gtk::Snapshot& s) {
                qx::QXPaint::roundedFill(s, {0, 0, scene.width, scene.height}, 0, bg);
                scene.draw(s);
            });
            // A picture that fails is left out and the loop goes on, so one bad scene doesn't cost
            // the others; runCLI notices the gap by counting.
            if (!failure) written.push_back(path.string());
        }
    }
    return written;
}

// Never fails outright: text that is not a JSON object gives the default identity, and a missing
// member keeps its default.
MenuKitShots::Identity MenuKitShots::Identity::parse(const std::string& text) {
    Identity id;
    auto doc = json::parse(text);
    if (!doc || !doc->is_object()) return id;
    if (auto version = json::stringMember(*doc, "version")) id.version = *version;
    std::string build;
    // The build may be stored as text or as a whole number. Both become text first, so "140" and
    // 140 pass through the same check below.
    if (auto b = json::stringMember(*doc, "build")) build = *b;
    else if (auto n = json::strictInt(*doc, "build")) build = std::to_string(*n);
    // A whole decimal number with an optional sign; anything else reads as 0.
    size_t digits = (!build.empty() && (build[0] == '+' || build[0] == '-')) ? 1 : 0;
    // std::stoi alone would read "12a" as 12 and skip leading spaces, so the characters are
    // checked first. A lone sign also stops here, because at least one digit must follow it.
    if (build.size() > digits && build.find_first_not_of("0123456789", digits) == std::string::npos) {
        try {
            id.build = std::stoi(build);
        } catch (const std::exception&) {
            id.build = 0;  // out of range
        }
    }
    return id;
}

MenuKitShots::Identity MenuKitShots::Identity::installed() {
    // The description is looked for inside the installed bundle, relative to wherever that bundle
    // lies.
    const auto file = std::filesystem::path(qx::QXUpdate::mainBundlePath()) / "share/orlen-player/bundle.json";
    auto text = AtomicFile::read(file);
    return text ? parse(*text) : Identity{};
}

// Answers nothing when the flag is absent or is the last argument with no folder after it, so the
// caller can go on with its other commands. Otherwise the result is an exit status.
std::optional<int> MenuKitShots::runCLI(const std::vector<std::string>& args, std::ostream& out) {
    auto has = [&](const std::string& flag) -> std::optional<size_t> {
        for (size_t i = 1; i < args.size(); ++i)
            if (args[i] == flag) return i;
        return std::nullopt;
    };
    auto at = has("--shot-menu-kit");
    if (!at || *at + 1 >= args.size()) return std::nullopt;
    // The argument right after the flag is taken as the folder, whatever it looks like.
    const auto written = writeShots(args[*at + 1], Identity::installed());
    for (const auto& path : written) out << "wrote " << path << "\n";
    // Two pictures are due for each scene, so the eleven scenes make 22. If the toolkit can't
    // start, the line reads "0 of 22" and the status is 1.
    const size_t due = 2 * shotItems(Identity::installed()).size();
    out << "shot-menu-kit: " << written.size() << " of " << due << " pictures\n";
    out.flush();
    return written.size() == due ? 0 : 1;
}

}  // namespace orlen
