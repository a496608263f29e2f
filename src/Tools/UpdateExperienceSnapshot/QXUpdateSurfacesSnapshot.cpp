/*
 * Sets up an updater of its own with an in-memory store, then draws each surface through the
 * caller's Writer, first in light and then in dark. The one updater serves all the cards and the
 * switch panel, so its held update is replaced before each card is built. A menu controller
 * installs its actions in a plain action group, and the menu picture reads its check marks from
 * that group. A failed picture does not stop the run: the first failing status is kept and
 * returned at the end.
 */
#include "UpdateExperienceSnapshot/QXUpdateSurfacesSnapshot.hpp"

#include <iostream>

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "UpdateExperience/QXMenuController.hpp"
#include "UpdateExperience/QXStandard.hpp"
#include "UpdateExperience/QXUpdateCardView.hpp"
#include "UpdateExperience/QXUpdateControls.hpp"
#include "UpdateExperience/QXUpdateLook.hpp"
#include "UpdateExperience/QXUpdateToastView.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"

namespace qx {

namespace {
constexpr const char* appName = "Orlen Player";
// sRGB 200, 168, 114: the application's accent.
constexpr QXColor accent{200 / 255.0, 168 / 255.0, 114 / 255.0, 1};

// The pictures check nothing.
struct NoFlow final : UpdateFlow {
    // The updater's parts ask for a flow, so one has to exist; with both steps empty, neither a
    // launch repair nor a check can do anything through it.
    void restoreCutOffSwapAtLaunch() override {}
    void runCheck(bool) override {}
};

// The open submenu as a menu draws it: each item of the model with the check
// mark of its action's state, a line between the sections.
Gtk::Widget* menuPicture(const Glib::RefPtr<Gio::MenuModel>& model, Gio::ActionGroup& actions) {
    // A managed widget belongs to the container it is appended to, so the caller has to give the
    // returned box a parent, which then frees it.
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    box->add_css_class("menu");
    box->add_css_class(QXUpdateLook::toast);
    box->set_halign(Gtk::Align::START);
    auto* title = Gtk::make_managed<Gtk::Label>(QXStandard::softwareUpdateTitle);
    title->set_xalign(0);
    title->add_css_class("heading");
    title->set_margin_start(10);
    title->set_margin_bottom(6);
    title->set_margin_top(8);
    box->append(*title);
    for (int s = 0; s < model->get_n_items(); ++s) {
        auto section = model->get_item_link(s, Gio::MenuModel::Link::SECTION);
        // Only sections are drawn; a top-level item without a section link leaves nothing in the
        // picture.
        if (!section) continue;
        // Told by the index in the model: sections at 0, 1 and 2 get two lines, none above the
        // first.
        if (s > 0) box->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
        for (int i = 0; i < section->get_n_items(); ++i) {
            // An item without a string action gives a null variant; its name stays empty and it is
            // drawn unmarked unless the group knows that name.
            auto action = section->get_item_attribute(i, Gio::MenuModel::Attribute::ACTION, Glib::VariantType("s"));
            std::string name = action ? Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get() : "";
            // The menu model names an action with its group's prefix, the group by the bare name:
            // "app.x" in the model is looked up as "x".
            if (name.starts_with("app.")) name = name.substr(4);
            bool on = false;
            if (actions.has_action(name)) {
                auto state = actions.get_action_state_variant(name);
                // An action without a state counts as off. The cast throws on a state that is not
                // a boolean, so the stateful actions of this menu have to be on/off switches.
                on = state && Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(state).get();
            }
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            row->set_margin_top(4);
            row->set_margin_bottom(4);
            row->set_margin_start(10);
            row->set_margin_end(14);
            auto* mark = Gtk::make_managed<Gtk::Image>();
            mark->set_from_icon_name("object-select-symbolic");
            mark->set_pixel_size(14);
            // The mark is made invisible, not left out: it keeps its width, so the words of marked
            // and unmarked rows start at the same place.
            mark->set_opacity(on ? 1 : 0);
            row->append(*mark);
            auto* words = Gtk::make_managed<Gtk::Label>(QXStandard::label(*section, i));
            words->set_xalign(0);
            row->append(*words);
            box->append(*row);
        }
    }
    return box;
}
}  // namespace

// The order of the locals matters: they are destroyed in reverse, so the store, queue, clock and
// flow handed to the updater are still there while the controller and the updater are torn down.
int QXUpdateSurfacesSnapshot::write(const std::filesystem::path& folder, const Writer& write) {
    orlen::HttpClient http;
    orlen::Defaults store("com.marivone.orlen.update-snapshot", folder, orlen::Defaults::Mode::Memory);
    orlen::SerialQueue q("qx.update");
    orlen::EnvMap environment;
    auto clock = orlen::Timeline::system();
    NoFlow flow;
    QXUpdateService updater(QXUpdateService::Parts{.config = {}, .http = http, .store = store, .q = q,
                                                   .environment = environment, .clock = *clock,
                                                   .sessionBus = nullptr, .flow = flow});
    // The switches as a user might have them: automatic, silent off.
    orlen::UpdaterServiceSettings::silentWhenActive.write(store, false);
    QXMenuController controller({updater, [](const std::string&) {}, {}});
    auto actions = Gio::SimpleActionGroup::create();
    // Done after the silent switch was written above, so a state read while installing already
    // finds it off. The same group serves the light and the dark menu.
    controller.installActions(actions);
    auto icon = QXUpdateLook::appIcon(64);
    auto smallIcon = QXUpdateLook::appIcon(22);

    struct Card {
        const char* name;
        // No value means a feed without notes, which is not the same as a feed whose notes are
        // empty.
        std::optional<std::string> notes;
        bool critical;
    };
    const Card cards[] = {
        {"plain", std::nullopt, false},
        {"critical", std::nullopt, true},
        {"notes",
         std::string("Faster channel switching, a steadier picture on the big screen and the new Up Next row. "
                     "Fixes a crash when a shared folder went away while it played."),
         false},
    };
    int status = 0;
    // Keeps the first failure only: statuses 0, 3, 5 end as 3. The pictures after a failure are
    // still drawn.
    auto keep = [&](int written) {
        if (written != 0 && status == 0) status = written;
    };
    // Each pass draws six pictures (three cards, toast, menu, panel), so a full run calls the
    // writer twelve times.
    for (bool dark : {false, true}) {
        const std::string scheme = dark ? "dark" : "light";
        for (const auto& card : cards) {
            // A new feed for each card, so the critical mark or the notes of one card cannot carry
            // over to the next.
            Appcast feed;
            feed.version = "9.9.9";
            feed.notes = card.notes;
            feed.notesURL = "https://example.invalid/notes";
            feed.critical = card.critical;
            // Held before the view is made, since the card is built over this same updater and not
            // given the feed itself.
            updater.hold("/nonexistent/staged", feed);
            QXUpdateCardView view({updater, std::nullopt, {}}, appName, "9.9.9", accent, icon, [] {}, [] {});
            // The scheme is set on the widget before the writer draws it; the writer's own flag is
            // passed separately and has to agree with it.
            QXEnvironment::setColorScheme(view, dark ? ColorScheme::dark : ColorScheme::light);
            keep(write(view, QXUpdateCardView::width, dark, folder, std::string("update-card-") + card.name + "-" + scheme,
                       0.4));
        }
        {
            QXUpdateToastView toast(appName, "9.9.9", std::string("https://example.invalid/notes"), smallIcon, {});
            QXEnvironment::setColorScheme(toast, dark ? ColorScheme::dark : ColorScheme::light);
            Gtk::Box ground(Gtk::Orientation::VERTICAL);
            ground.set_margin_top(24);
            ground.set_margin_bottom(24);
            ground.append(toast);
            keep(write(ground, 420, dark, folder, "update-toast-" + scheme, 0.4));
            // The toast lives on the stack and is not owned by the box. The box is declared later
            // and so destroyed first; taking the toast out lets each go on its own.
            ground.remove(toast);
        }
        {
            Gtk::Box ground(Gtk::Orientation::VERTICAL);
            QXEnvironment::setColorScheme(ground, dark ? ColorScheme::dark : ColorScheme::light);
            ground.set_margin_top(16);
            ground.set_margin_bottom(16);
            ground.set_margin_start(16);
            // Built anew for each scheme, because the picture is a managed child and goes away
            // with its box at the end of the block.
            auto* picture = menuPicture(QXStandard::updateMenu(appName), *actions);
            QXUpdateLook::adopt(*picture);
            ground.append(*picture);
            keep(write(ground, 460, dark, folder, "update-menu-" + scheme, 0.4));
        }
        {
            QXUpdateControls controls(updater, appName);
            QXEnvironment::setColorScheme(controls, dark ? ColorScheme::dark : ColorScheme::light);
            keep(write(controls, 460, dark, folder, "update-controls-" + scheme, 0.4));
        }
    }
    return status;
}

}  // namespace qx
