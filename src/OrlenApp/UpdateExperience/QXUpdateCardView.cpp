/*
 * Lays out the card as one column inside a custom widget and passes the user's choice to two
 * callbacks. The constructor does nearly all the work: it reads the staged update's details once,
 * adds the rows that apply, then binds the keys to the buttons. Later changes to those details are
 * not followed; a new card has to be made for them. The buttons do not close the card, which is
 * left to the owner's callbacks, while the checkbox goes straight to the updater's store.
 */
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
#include "UpdaterService/UpdaterServiceSettings.hpp"

namespace qx {

namespace {
// A wrapped label that asks for no more than the card's text column.
void wrapped(Gtk::Label& label, int chars) {
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.set_justify(Gtk::Justification::CENTER);
    // This caps the natural width, not the wrapping itself: the text has 380 - 2 * 32 = 316 px,
    // and a label asking for more would press against the fixed card width.
    label.set_max_width_chars(chars);
    label.set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
    label.set_halign(Gtk::Align::CENTER);
}

void shortcut(Gtk::ShortcutController& keys, guint key, const std::function<void()>& run) {
    keys.add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(key, Gdk::ModifierType(0)),
                                            Gtk::CallbackAction::create([run](Gtk::Widget&, const Glib::VariantBase&) {
                                                run();
                                                // True marks the key as handled, so it stops here.
                                                // Otherwise Return with the focus on "Later" would
                                                // go on to press that button as well.
                                                return true;
                                            })));
}
}  // namespace

Gtk::SizeRequestMode QXUpdateCardView::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void QXUpdateCardView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                     int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Minimum and natural are equal, so long notes cannot widen the card; they make it taller
        // instead.
        minimum = natural = width;
        return;
    }
    int b1 = -1, b2 = -1;
    // The height is measured at the fixed width whatever size is asked about, so it agrees with
    // the horizontal answer. The column's baselines are dropped, as the card reports none.
    column_.measure(orientation, width, minimum, natural, b1, b2);
}

void QXUpdateCardView::size_allocate_vfunc(int w, int h, int baseline) {
    column_.size_allocate(Gtk::Allocation(0, 0, w, h), baseline);
}

QXUpdateCardView::~QXUpdateCardView() = default;

std::string QXUpdateCardView::title(const std::string& appName, const std::string& version) {
    return appName + " " + version + " is ready";
}

QXUpdateCardView::QXUpdateCardView(Services services, std::string appName, std::string version, QXColor accent,
                                   Glib::RefPtr<Gdk::Paintable> icon, std::function<void()> onLater,
                                   std::function<void()> onUpdateNow)
    : Glib::ObjectBase("QXUpdateCardView"), services_(std::move(services)), appName_(std::move(appName)),
      version_(std::move(version)), onLater_(std::move(onLater)), onUpdateNow_(std::move(onUpdateNow)) {
    // The padding is inside the card's 380 px (the look's sheet).
    add_css_class(QXUpdateLook::card);
    set_halign(Gtk::Align::CENTER);
    column_.add_css_class(QXUpdateLook::cardColumn);
    // The column is attached by hand, not through a container, so it must also be detached by hand
    // before it is destroyed; release_ is there for that.
    column_.set_parent(*this);
    const auto meta = services_.updater.pendingMeta();

    if (icon) {
        icon_.set(icon);
        icon_.set_pixel_size(64);
        icon_.set_size_request(64, 64);
        icon_.set_halign(Gtk::Align::CENTER);
        column_.append(icon_);
    }
    title_.set_text(title(appName_, version_));
    title_.add_css_class(QXUpdateLook::cardTitle);
    wrapped(title_, 28);
    column_.append(title_);

    // Missing notes and empty notes are treated alike, so the body is not left blank. The presence
    // test comes first because reading an absent optional is undefined.
    body_.set_text(meta.notes && !meta.notes->empty() ? *meta.notes : fixedBody);
    body_.add_css_class(QXUpdateLook::cardBody);
    body_.add_css_class(QXUpdateLook::ink);
    wrapped(body_, 46);
    column_.append(body_);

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
        column_.append(*link_);
    }

    silent_.set_label(silentTitle);
    silent_.add_css_class(QXUpdateLook::cardSilent);
    silent_.add_css_class(QXUpdateLook::ink);
    silent_.set_halign(Gtk::Align::CENTER);
    // The check button makes its label child in set_label, so this has to follow it. If the last
    // child is not a label, the cast gives null and the text stays unwrapped.
    if (auto* words = dynamic_cast<Gtk::Label*>(silent_.get_last_child())) wrapped(*words, 52);
    silent_.set_active(orlen::UpdaterServiceSettings::silentWhenActive.read(services_.updater.store()));
    // Connected after the first value: showing it writes nothing.
    silent_.signal_toggled().connect(
        [this] { orlen::UpdaterServiceSettings::silentWhenActive.write(services_.updater.store(), silent_.get_active()); });
    column_.append(silent_);

    buttons_.set_halign(Gtk::Align::CENTER);
    buttons_.set_margin_top(2);
    // A critical update leaves later_ null, and the Escape binding below depends on that same
    // pointer.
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
    column_.append(buttons_);

    // Return is the default action, Escape the cancel action (only with "Later").
    auto keys = Gtk::ShortcutController::create();
    // Managed scope hands the keys to the enclosing window, so they work even when the focus is
    // outside the card's own widgets.
    keys->set_scope(Gtk::ShortcutScope::MANAGED);
    // Before the focused control: Return is the card's default action wherever the focus is.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // Activating the button, not calling onUpdateNow_, keeps one path for key and click. The
    // keypad's Enter is a different key value and needs its own binding.
    shortcut(*keys, GDK_KEY_Return, [this] { updateNow_.activate(); });
    shortcut(*keys, GDK_KEY_KP_Enter, [this] { updateNow_.activate(); });
    if (later_) shortcut(*keys, GDK_KEY_Escape, [this] { later_->activate(); });
    add_controller(keys);
    QXUpdateLook::adopt(*this);
}

}  // namespace qx
