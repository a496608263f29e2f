/*
 * Builds the look, mark and play-thread sections once, then keeps their controls in step with the
 * preferences. A click handler stores the new value and calls the Brand service, but does not
 * touch the widgets itself: the observers registered at the end of the constructor see the written
 * key and run redraw. redraw reads every value back through stored and writes nothing, so a change
 * made in another window takes the same path as a click here. The marks_ array joins the parts:
 * markRowFor fills a slot for each mark, and redraw and the accessors look the slot up again
 * through indexOf.
 */
#include "SettingsWindow/MarkSettingsCompact.hpp"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "Home/OrlenAppearance.hpp"
#include "MenuKit/SymbolView.hpp"
#include "OrlenMarkKit/OrlenMarkKitSettings.hpp"
#include "OrlenMarkKit/OrlenPlayColorPref.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/PlatformSettings.hpp"
#include "Settings/DSection.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/SettingsKitStyle.hpp"
#include "Settings/SettingsValue.hpp"
#include "SettingsWindow/MarkTile.hpp"
#include "SettingsWindow/PlayColorGrid.hpp"
#include "SettingsWindow/SegmentedChoice.hpp"
#include "SettingsWindow/SettingsControlRow.hpp"
#include "Home/HomeSettings.hpp"

namespace orlen {

namespace {

constexpr const char* markKey = HomeSettings::mark.key();
constexpr int previewSize = 28;
constexpr int previewArt = 20;

// The number behind a choice is its slot in marks_, which has three places. A further mark needs a
// larger array, or the index runs past its end.
std::size_t indexOf(OrlenMarkChoice choice) { return static_cast<std::size_t>(choice.value()); }

}  // namespace

const std::vector<std::pair<std::string, std::string>>& MarkSettingsCompact::Copy::looks() {
    static const std::vector<std::pair<std::string, std::string>> options{
        {"Auto", "auto"}, {"Light", "light"}, {"Dark", "dark"}};
    return options;
}

std::string MarkSettingsCompact::Copy::label(OrlenMarkChoice choice) {
    switch (choice.value()) {
    case OrlenMarkChoice::Case::v5Ember: return "The woven screen, gold play";
    case OrlenMarkChoice::Case::c1White: return "The woven screen, all white (backup)";
    case OrlenMarkChoice::Case::c3Teal: return "Balanced orlen, teal (backup)";
    }
    // Reached only by a value outside the three cases, which then gets an empty label.
    return {};
}

std::string MarkSettingsCompact::Copy::tooltip(OrlenMarkChoice choice) {
    switch (choice.value()) {
    case OrlenMarkChoice::Case::v5Ember:
        return "Round-six V5 \"Ember\": the lattice screen with the play band and its edge in gold. The shipped "
               "mark.";
    case OrlenMarkChoice::Case::c1White:
        return "Round-five pick C1, every thread white. The mark that shipped before V5, kept as a backup direction.";
    case OrlenMarkChoice::Case::c3Teal:
        return "Round-five C3 in teal, a direction kept as a backup. Still a concept render; it is redrawn as a "
               "vector if it wins.";
    }
    return {};
}

MarkSettingsCompact::MarkSettingsCompact(const SettingsContext& context, Services services)
    : DensityForm(context, {}), context_(context), services_(std::move(services)) {
    // Appearance.
    look_ = Gtk::make_managed<SegmentedChoice>(
        Copy::looks(), [this] { return stored(PlatformSettings::appearance); },
        [this](const std::string& value) {
            // Only a press of another segment gets here.
            PlatformSettings::appearance.write(context_.preferences, value);
            // Comes after the write because applyLook takes the look from the store, not from an
            // argument.
            services_.brand.applyLook();
        });
    add(*Gtk::make_managed<DSection>(
        context_, Copy::appearance,
        std::vector<Gtk::Widget*>{Gtk::make_managed<SettingsControlRow>(Copy::look, *look_, Copy::lookHelp)}));

    // Mark.
    std::vector<Gtk::Widget*> rows;
    // Every mark gets its row before the first redraw, which follows the check, circle and button
    // pointers of all of them without a null test.
    for (OrlenMarkChoice choice : OrlenMarkChoice::all()) rows.push_back(markRowFor(choice));
    rows.push_back(Gtk::make_managed<HelpLine>(context_, Copy::markHelp));
    add(*Gtk::make_managed<DSection>(context_, Copy::mark, rows));

    // Play thread.
    colors_ = Gtk::make_managed<PlayColorGrid>([this](OrlenPlayColor color) {
        const std::string raw(color.rawValue());
        OrlenMarkKitSettings::playColor.write(context_.preferences, raw);
        // Sends the same text that was stored, so the account and the preference cannot differ in
        // spelling.
        services_.brand.pushPlayColor(raw);
    });
    colors_->set_hexpand(true);
    // Starts empty; the redraw that ends the constructor fills in the title of the stored colour.
    chosen_ = Gtk::make_managed<SettingsValue>(context_, Copy::chosen, "");
    add(*Gtk::make_managed<DSection>(context_, Copy::playThread, std::vector<Gtk::Widget*>{colors_, chosen_}));

    // A key written anywhere redraws the pane; its observers run on the writing thread.
    auto changed = [this, alive = std::weak_ptr(alive_)](const std::string&, const std::optional<Defaults::Value>&) {
        // On the main thread the pane can redraw at once: it is destroyed on this thread too, and
        // its destructor drops the observers, so it still exists here.
        if (MainQueue::isMainThread()) {
            redraw();
            return;
        }
        // From another thread the widgets may not be touched, so the redraw waits for the main
        // loop. The pane may be gone by then; the weak pointer is tested on the main thread, where
        // the destructor also runs, so the pane cannot vanish between the test and the redraw.
        MainQueue::post([this, alive] {
            if (alive.lock()) redraw();
        });
    };
    for (const char* key : {PlatformSettings::appearance.key(), markKey, OrlenMarkKitSettings::playColor.key()})
        observed_.push_back(context_.preferences.observe(key, changed));
    // Gives the controls their first state from the store. Before this, no row has either its
    // check or its circle hidden.
    redraw();
}

MarkSettingsCompact::~MarkSettingsCompact() {
    // The observers go first so that no new redraw is asked for; resetting alive_ then makes those
    // already posted do nothing when their turn comes.
    observed_.clear();
    alive_.reset();
}

Gtk::Widget* MarkSettingsCompact::markRowFor(OrlenMarkChoice choice) {
    MarkRow& row = marks_[indexOf(choice)];
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    // A mark with a picture fills the 28-unit tile with it. Without one, the vector art is drawn
    // in a 20-unit square, which leaves (28 - 20) / 2 = 4 units of ground on each side.
    if (auto picture = choice.rasterIcon(services_.files)) {
        row.preview = Gtk::make_managed<MarkTile>(previewSize, picture);
    } else {
        OrlenMarkArt art;
        art.variant = OrlenMarkArt::Variant::icon;
        art.color = MarkTile::ink;
        art.ground = MarkTile::ground;
        art.palette = choice == OrlenMarkChoice::Case::v5Ember ? "V5-ember" : "C1-white";
        row.preview = Gtk::make_managed<MarkTile>(previewSize, previewArt, std::move(art));
    }
    box->append(*row.preview);
    auto* label = Gtk::make_managed<Gtk::Label>(Copy::label(choice));
    label->set_xalign(0);
    label->set_hexpand(true);
    label->set_wrap(true);
    box->append(*label);
    const Palette& palette = context_.palette();
    // Both symbols are put in every row and redraw shows one of them, so choosing a mark never
    // rebuilds a row.
    row.check = Gtk::make_managed<SymbolView>("checkmark.circle.fill", 16, palette.accentText);
    row.circle = Gtk::make_managed<SymbolView>("circle", 16, palette.textSecondary);
    box->append(*row.check);
    box->append(*row.circle);
    // The colours set above hold for the present scheme only; this recolours both symbols when it
    // turns light or dark. It captures the two symbols, which live in the box, and not the pane.
    SettingsKitStyle::follow(*box, context_.appearance, "orlen-mark-row", [check = row.check, circle = row.circle](bool dark) {
        const Palette& now = Palette::forScheme(dark);
        check->setColor(now.accentText);
        circle->setColor(now.textSecondary);
    });
    row.button = Gtk::make_managed<Gtk::Button>();
    // One of a set, the chosen one checked (redraw): read as a radio button by its label.
    g_object_set(row.button->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_RADIO, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row.button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   std::string(Copy::label(choice)).c_str(), -1);
    row.button->set_child(*box);
    row.button->set_has_frame(false);
    // The preview lines up with the labels of the other rows.
    auto flush = Gtk::CssProvider::create();
    flush->load_from_data("button { padding-left: 0; padding-right: 0; }");
    // Added to this button's own style context, so the zero padding reaches no other button.
    row.button->get_style_context()->add_provider(flush, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    row.button->set_tooltip_text(Copy::tooltip(choice));
    // Unlike the look's segments, a click on the mark already chosen comes through too: it writes
    // the same value and applies the mark again.
    row.button->signal_clicked().connect([this, choice] {
        context_.preferences.set(markKey, std::string(choice.rawValue()));
        services_.brand.applyMarkChoice();
    });
    return row.button;
}

// Tells three cases apart: an absent key gives the fallback, a text gives itself, and a value of
// another type gives the empty text. With a number stored under the mark's key, for example, no
// row is checked, while with nothing stored the shipped mark is.
std::string MarkSettingsCompact::stored(const char* key, const std::string& fallback) const {
    if (!context_.preferences.has(key)) return fallback;
    // A stored value that is no text matches no option.
    return context_.preferences.string(key).value_or("");
}

void MarkSettingsCompact::redraw() {
    look_->refresh();
    const std::string mark = stored(markKey, std::string(OrlenMarkChoice::shipped().rawValue()));
    for (OrlenMarkChoice choice : OrlenMarkChoice::all()) {
        // Compares the raw texts, so a stored name that no mark has turns every row off and all of
        // them show the empty circle.
        const bool on = mark == choice.rawValue();
        MarkRow& row = marks_[indexOf(choice)];
        row.check->set_visible(on);
        // The button is a plain one that GTK does not check by itself, so the state that assistive
        // tools read has to be set along with the visible symbol.
        gtk_accessible_update_state(GTK_ACCESSIBLE(row.button->gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
                                    on ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
        row.circle->set_visible(!on);
    }
    // An unknown colour name gives no value here: the grid is then told that nothing is chosen and
    // the text beside it is emptied.
    const auto play = OrlenPlayColor::fromRaw(stored(OrlenMarkKitSettings::playColor));
    colors_->show(play);
    chosen_->setValue(play ? std::string(play->title()) : std::string());
}

Gtk::Button& MarkSettingsCompact::markRow(OrlenMarkChoice choice) { return *marks_[indexOf(choice)].button; }

bool MarkSettingsCompact::checked(OrlenMarkChoice choice) const {
    // Reads the symbol's own visible flag as redraw left it, so the answer holds even while the
    // pane is not on screen.
    return marks_[indexOf(choice)].check->get_visible();
}

MarkTile& MarkSettingsCompact::preview(OrlenMarkChoice choice) { return *marks_[indexOf(choice)].preview; }

std::string MarkSettingsCompact::chosenText() const { return chosen_->value().get_text(); }

}  // namespace orlen
