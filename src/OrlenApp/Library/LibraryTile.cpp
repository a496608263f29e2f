#include "Library/LibraryTile.hpp"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "MediaShell/TextStyle.hpp"
#include "MenuKit/PopoverMenuName.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"

namespace orlen {

namespace {
// The tile is its column, edge to edge: no padding or minimum size of the
// button's own.
void installTileStyle() {
    qx::QXDisplayStyle::install(gdk_display_get_default(), "orlen-library-tile",
                                "button.orlen-library-tile { padding: 0; min-width: 0; min-height: 0; border: none; }");
}
}  // namespace

LibraryTile::LibraryTile(ShellState& state, ArtworkLoader* loader)
    : state_(state),
      art_(loader),
      cloud_("cloud.fill", 9, Palette::light().textSecondary),
      column_(art_, title_, titleBand, rowSpacing, cloud_, 3, caption_) {
    set_has_frame(false);
    add_css_class("flat");
    add_css_class("orlen-library-tile");
    installTileStyle();
    set_child(column_);
    column_.set_valign(Gtk::Align::START);

    title_.set_xalign(0);
    title_.set_yalign(0);
    title_.set_wrap(true);
    title_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title_.set_lines(2);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.set_max_width_chars(1);

    caption_.set_xalign(0);
    caption_.set_ellipsize(Pango::EllipsizeMode::END);
    caption_.set_single_line_mode(true);
    caption_.set_max_width_chars(1);
    // The tile takes what its container gives.
    set_hexpand(false);

    actions_ = Gio::SimpleActionGroup::create();
    for (const char* name : {"play", "playFromStart", "markWatched", "markUnwatched"})
        actions_->add_action(name, [this, action = std::string(name)] { run(action); });
    insert_action_group("tile", actions_);
    signal_clicked().connect([this] { run("click"); });

    secondary_ = Gtk::GestureClick::create();
    secondary_->set_button(GDK_BUTTON_SECONDARY);
    secondary_->signal_pressed().connect([this](int, double x, double y) { openMenuAt(int(x), int(y)); });
    add_controller(secondary_);
}

LibraryTile::~LibraryTile() = default;

void LibraryTile::releaseMenu() {
    if (popover_ && popover_->get_parent() && !popover_->get_visible()) popover_->unparent();
}

void LibraryTile::openMenuAt(int x, int y) {
    if (!popover_) {
        // The menu hangs from the tile only while it is open: a tile that a
        // list drops is finalised with no child of its own left.
        popover_ = std::make_unique<Gtk::PopoverMenu>();
        popover_->set_has_arrow(false);
        popover_->signal_closed().connect([this] {
            Glib::signal_idle().connect_once(sigc::mem_fun(*this, &LibraryTile::releaseMenu));
        });
    }
    if (!popover_->get_parent()) popover_->set_parent(*this);
    popover_->set_menu_model(menuModel());
    PopoverMenuName::set(*popover_, title_.get_text());
    Gdk::Rectangle at(x, y, 1, 1);
    popover_->set_pointing_to(at);
    popover_->popup();
}

Glib::RefPtr<Gio::Menu> LibraryTile::menuModel() const {
    auto menu = Gio::Menu::create();
    for (const auto& items : menuSections()) {
        if (items.empty()) continue;
        auto section = Gio::Menu::create();
        for (const auto& item : items) section->append(item.label, "tile." + item.action);
        menu->append_section(section);
    }
    return menu;
}

void LibraryTile::popupMenu() { openMenuAt(get_width() / 2, get_height() / 2); }

void LibraryTile::present(const ArtworkBlock::Look& look, const Palette& palette,
                          const std::optional<std::string>& artwork, const std::string& title,
                          const std::string& caption, bool cloud, const std::string& accessibility) {
    art_.setLook(look, palette);
    art_.setArtwork(artwork);
    // A list binds a tile again for every row that scrolls into view: only
    // what changed is set, since new text attributes make a label lay itself
    // out again and resize the grid around it.
    title_.set_text(title);
    caption_.set_text(caption);
    if (!styled_ || *styled_ != palette) {
        TextStyles::apply(title_, TextStyle::callout, Pango::Weight::NORMAL, palette.textPrimary);
        TextStyles::apply(caption_, TextStyle::caption, Pango::Weight::NORMAL, palette.textSecondary);
        cloud_.setColor(palette.textSecondary);
        column_.restyled();
        styled_ = palette;
    }
    cloud_.set_visible(cloud);
    if (accessibility != accessibility_) {
        accessibility_ = accessibility;
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, accessibility.c_str(),
                                       -1);
    }
}

}  // namespace orlen
