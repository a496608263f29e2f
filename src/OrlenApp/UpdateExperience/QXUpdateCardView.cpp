#include "UpdateExperience/QXUpdateCardView.hpp"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/shortcut.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/shortcuttrigger.h>

#include "Platform/Defaults.hpp"
#include "UpdateExperience/QXUpdateLook.hpp"
#include "UpdateExperience/QXUpdatePrimaryButtonStyle.hpp"
#include "UpdaterService/QXUpdateService.hpp"

namespace qx {

namespace {
// A wrapped label that asks for no more than the card's text column.
void wrapped(Gtk::Label& label, int chars) {
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.set_justify(Gtk::Justification::CENTER);
    label.set_max_width_chars(chars);
    label.set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
    label.set_halign(Gtk::Align::CENTER);
}

void shortcut(Gtk::ShortcutController& keys, guint key, const std::function<void()>& run) {
    keys.add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(key, Gdk::ModifierType(0)),
                                            Gtk::CallbackAction::create([run](Gtk::Widget&, const Glib::VariantBase&) {
                                                run();
                                                return true;
                                            })));
}
}  // namespace

std::string QXUpdateCardView::title(const std::string& appName, const std::string& version) {
    return appName + " " + version + " is ready";
}

QXUpdateCardView::QXUpdateCardView(Services services, std::string appName, std::string version, QXColor accent,
                                   Glib::RefPtr<Gdk::Paintable> icon, std::function<void()> onLater,
                                   std::function<void()> onUpdateNow)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14), services_(std::move(services)), appName_(std::move(appName)),
      version_(std::move(version)), onLater_(std::move(onLater)), onUpdateNow_(std::move(onUpdateNow)) {
    add_css_class("qx-update-card");
    set_size_request(width, -1);
    set_halign(Gtk::Align::CENTER);
    set_margin_start(32);
    set_margin_end(32);
    set_margin_top(28);
    set_margin_bottom(24);
    const auto meta = services_.updater.pendingMeta();

    if (icon) {
        icon_.set(icon);
        icon_.set_pixel_size(64);
        icon_.set_size_request(64, 64);
        icon_.set_halign(Gtk::Align::CENTER);
        append(icon_);
    }
    title_.set_text(title(appName_, version_));
    title_.add_css_class(QXUpdateLook::cardTitle);
    wrapped(title_, 28);
    append(title_);

    body_.set_text(meta.notes && !meta.notes->empty() ? *meta.notes : fixedBody);
    body_.add_css_class(QXUpdateLook::cardBody);
    body_.add_css_class(QXUpdateLook::ink);
    wrapped(body_, 46);
    append(body_);

    linkTarget_ = meta.notesURL ? meta.notesURL : services_.notesURL;
    if (linkTarget_) {
        link_ = Gtk::make_managed<Gtk::Button>(linkTitle);
        link_->add_css_class("flat");
        link_->add_css_class("link");
        link_->add_css_class(QXUpdateLook::cardLink);
        link_->set_halign(Gtk::Align::CENTER);
        link_->set_focus_on_click(false);
        link_->signal_clicked().connect([this] {
            if (linkTarget_ && services_.openURI) services_.openURI(*linkTarget_);
        });
        append(*link_);
    }

    silent_.set_label(silentTitle);
    silent_.add_css_class(QXUpdateLook::cardSilent);
    silent_.add_css_class(QXUpdateLook::ink);
    silent_.set_halign(Gtk::Align::CENTER);
    if (auto* words = dynamic_cast<Gtk::Label*>(silent_.get_last_child())) wrapped(*words, 52);
    silent_.set_active(services_.updater.store().boolean(QXUpdateService::kSilentWhenActive).value_or(false));
    // Connected after the first value: showing it writes nothing.
    silent_.signal_toggled().connect(
        [this] { services_.updater.store().set(QXUpdateService::kSilentWhenActive, silent_.get_active()); });
    append(silent_);

    buttons_.set_halign(Gtk::Align::CENTER);
    buttons_.set_margin_top(2);
    if (!meta.critical) {
        later_ = Gtk::make_managed<Gtk::Button>(laterTitle);
        later_->add_css_class("qx-update-later");
        later_->signal_clicked().connect([this] {
            if (onLater_) onLater_();
        });
        buttons_.append(*later_);
    }
    updateNow_.set_label(updateNowTitle);
    QXUpdatePrimaryButtonStyle{accent}.apply(updateNow_);
    updateNow_.signal_clicked().connect([this] {
        if (onUpdateNow_) onUpdateNow_();
    });
    buttons_.append(updateNow_);
    append(buttons_);

    // Return is the default action, Escape the cancel action (only with "Later").
    auto keys = Gtk::ShortcutController::create();
    keys->set_scope(Gtk::ShortcutScope::MANAGED);
    shortcut(*keys, GDK_KEY_Return, [this] { updateNow_.activate(); });
    shortcut(*keys, GDK_KEY_KP_Enter, [this] { updateNow_.activate(); });
    if (later_) shortcut(*keys, GDK_KEY_Escape, [this] { later_->activate(); });
    add_controller(keys);
    QXUpdateLook::adopt(*this);
}

}  // namespace qx
