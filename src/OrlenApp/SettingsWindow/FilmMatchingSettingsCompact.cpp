/*
 * Shows which TMDB key is in force, whether it works, and lets the user store or remove one. The
 * constructor builds every row once; after that show() redraws them from a few fields: answered_,
 * installed_, keyState_, busy_ and note_. Key source calls go through offMain(), which runs them
 * on the worker queue and brings the answer back to the main queue, where the fields change.
 * Reading, saving and removing each replace installed_ with what the key source then reports. A
 * changed key is followed by recheck(), which asks separately whether it works, so a key can be
 * displayed before its state is known.
 */
#include "SettingsWindow/FilmMatchingSettingsCompact.hpp"

#include "I18n/WhiteSpace.hpp"
#include "MediaMetadata/TMDBKeySource.hpp"
#include "MediaShell/TextStyle.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/SerialQueue.hpp"
#include "Settings/DSection.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/RenderSample.hpp"
#include "Settings/SettingsKitStyle.hpp"
#include "Settings/SettingsMuted.hpp"
#include "Settings/WebLink.hpp"
#include "SettingsWindow/SettingsControlRow.hpp"

namespace orlen {

namespace {

// Return in the password entry (the toolkit's wrapper has no slot for its
// own activate signal).
void onActivate(Gtk::PasswordEntry& field, std::function<void()> run) {
    using Run = std::function<void()>;
    // The callback is copied to the heap because the signal outlives this call. GObject runs the
    // second lambda when the handler is disconnected or the entry is finalised, and that frees the
    // copy.
    g_signal_connect_data(
        field.gobj(), "activate", G_CALLBACK(+[](GtkPasswordEntry*, gpointer data) { (*static_cast<Run*>(data))(); }),
        new Run(std::move(run)), +[](gpointer data, GClosure*) { delete static_cast<Run*>(data); },
        GConnectFlags(0));
}

}  // namespace

// A missing key wins over any state, so a leftover state can't describe a key that is gone. With a
// key but no state yet, the check is still running.
std::string FilmMatchingSettingsCompact::Copy::status(bool installed, const std::optional<ProviderKeyState>& state) {
    if (!installed) return noKey;
    if (!state) return checking;
    return ProviderKeyCopy::filmMatching(*state);
}

// Returns a pointer to a Palette member rather than a colour, so the dot can look it up in
// whichever palette applies. States other than works, missing and invalid stay neutral, since they
// don't show the key to be bad.
StatusDot::Pick FilmMatchingSettingsCompact::Copy::dot(bool installed, const std::optional<ProviderKeyState>& state) {
    if (!installed) return &Palette::offline;
    if (!state) return &Palette::textSecondary;
    switch (*state) {
    case ProviderKeyState::works: return &Palette::online;
    case ProviderKeyState::missing:
    case ProviderKeyState::invalid: return &Palette::offline;
    default: return &Palette::textSecondary;
    }
}

// A key can remain after removal because the key source may find one elsewhere; the sentence then
// names that place.
std::string FilmMatchingSettingsCompact::Copy::afterRemoval(const std::optional<TMDB::InstalledKey>& left) {
    if (!left) return removed;
    return stillInForce + TMDB::humanDescription(left->source) + ".";
}

FilmMatchingSettingsCompact::FilmMatchingSettingsCompact(const SettingsContext& context, Services services)
    : DensityForm(context, {}),
      context_(context),
      services_(std::move(services)),
      dot_(context.appearance, &Palette::textSecondary),
      remove_("Remove key"),
      save_("Save") {
    // Status: the dot and the sentence.
    auto* statusBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    statusBox->append(dot_);
    status_.set_xalign(0);
    status_.set_wrap(true);
    status_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    settingsMuted(status_, context.appearance);
    statusBox->append(status_);
    statusRow_ = Gtk::make_managed<SettingsControlRow>("Status", *statusBox, Copy::statusTooltip);

    // Your key: the masked key, where it comes from, and the removal of a keyring key.
    auto* keyBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    masked_.add_css_class("monospace");
    // The monospace family is added to the attributes read back after TextStyles::apply, so size,
    // weight and colour are kept alongside it. This runs again for each scheme change.
    SettingsKitStyle::follow(masked_, context.appearance, "orlen-film-masked", [this](bool dark) {
        TextStyles::apply(masked_, 12, Pango::Weight::NORMAL, Palette::forScheme(dark).textPrimary);
        auto attrs = masked_.get_attributes();
        auto family = Pango::Attribute::create_attr_family("monospace");
        attrs.change(family);
        masked_.set_attributes(attrs);
    });
    settingsMuted(source_, context.appearance);
    remove_.signal_clicked().connect([this] { remove(); });
    keyBox->append(masked_);
    keyBox->append(source_);
    keyBox->append(remove_);
    keyRow_ = Gtk::make_managed<SettingsControlRow>("Your key", *keyBox);

    // The entry row: the field, "Save" and the link to TMDB's key page.
    auto* entryBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    field_.set_size_request(280, -1);
    field_.set_hexpand(false);
    settingsHint(field_, Copy::hint, context.appearance);
    gtk_accessible_update_property(GTK_ACCESSIBLE(field_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, Copy::hint, -1);
    // Each edit redraws, which keeps the sensitivity of "Save" in step with whether the field is
    // blank.
    field_.signal_changed().connect([this] { show(); });
    onActivate(field_, [this] { save(); });
    save_.signal_clicked().connect([this] { save(); });
    getKey_ = Gtk::make_managed<WebLink>(context, Copy::getKey, Copy::keyPage);
    SettingsKitStyle::install(*getKey_);
    getKey_->add_css_class(SettingsKitStyle::callout);
    entryBox->append(field_);
    entryBox->append(save_);
    entryBox->append(*getKey_);
    entryRow_ = Gtk::make_managed<SettingsControlRow>("TMDB key", *entryBox);

    help_ = Gtk::make_managed<HelpLine>(context, Copy::help);

    noteLabel_.set_xalign(0);
    noteLabel_.set_wrap(true);
    noteLabel_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // The note's colour comes from the palette, so a scheme change redraws through show(). This
    // must stay below the creation of the rows and the help line, which show() dereferences.
    SettingsKitStyle::follow(noteLabel_, context.appearance, "orlen-film-note", [this](bool) { show(); });

    credit_.set_text(TMDB::attribution);
    credit_.set_xalign(0);
    credit_.set_wrap(true);
    SettingsKitStyle::follow(credit_, context.appearance, "orlen-film-credit", [this](bool dark) {
        const auto c = SettingsMuted::color(dark);
        TextStyles::apply(credit_, 12, Pango::Weight::NORMAL,
                          RGB::components(c.get_red(), c.get_green(), c.get_blue()));
    });

    add(*Gtk::make_managed<DSection>(
        context, Copy::title, std::vector<Gtk::Widget*>{statusRow_, keyRow_, entryRow_, help_, &noteLabel_, &credit_}));

    // Seeded renders show their sample at once; a live pane reads the key in force.
    const auto seeded = services_.sample ? services_.sample->providerKeyState() : std::nullopt;
    // A sample fills the fields directly without asking the key source. A sample of "missing"
    // leaves installed_ empty, which brings up the entry row instead of the key row.
    if (seeded) {
        answered_ = true;
        if (*seeded != ProviderKeyState::missing)
            installed_ = TMDB::InstalledKey{TMDB::KeySource::keychain, Copy::sampleMasked};
        recheck();
    } else {
        refresh();
    }
    show();
}

// Answers still queued for the main thread look at this flag and are dropped, so none touches a
// destroyed pane.
FilmMatchingSettingsCompact::~FilmMatchingSettingsCompact() { *alive_ = false; }

// Call it with T written out, as it can't be deduced from a lambda. `work` runs on the worker and
// must not touch widgets or fields; `done` runs on the main queue and may. The key source is
// captured by reference, so it has to live until the queued job has run.
template <class T>
void FilmMatchingSettingsCompact::offMain(std::function<T(TMDBKeySource&)> work, std::function<void(T)> done) {
    services_.worker.post([&keys = services_.keys, work = std::move(work), done = std::move(done),
                           alive = std::weak_ptr(alive_)] {
        auto answer = std::make_shared<T>(work(keys));
        MainQueue::post([done, answer, alive] {
            if (auto held = alive.lock(); held && *held) done(std::move(*answer));
        });
    });
}

void FilmMatchingSettingsCompact::refresh() {
    offMain<std::optional<TMDB::InstalledKey>>([](TMDBKeySource& keys) { return keys.installedKey(); },
                                               [this](std::optional<TMDB::InstalledKey> key) {
                                                   answered_ = true;
                                                   installed_ = std::move(key);
                                                   recheck();
                                                   show();
                                               });
}

void FilmMatchingSettingsCompact::recheck() {
    // Each check takes a number, and an answer counts only if its number is still the latest. If
    // check 1 is slow and a new key starts check 2, the answer to 1 finds checks_ at 2 and is
    // ignored. Counting up even without a key also discards a check of the removed one.
    const int number = ++checks_;
    keyState_.reset();
    if (installed_) {
        if (auto seeded = services_.sample ? services_.sample->providerKeyState() : std::nullopt) {
            keyState_ = seeded;
        } else {
            // The endpoints are fetched here, on the calling thread, and the worker gets its own
            // copy.
            offMain<ProviderKeyState>(
                [endpoints = services_.endpoints()](TMDBKeySource& keys) { return keys.installedKeyState(endpoints); },
                [this, number](ProviderKeyState state) {
                    if (number != checks_) return;
                    keyState_ = state;
                    show();
                });
        }
    }
    show();
}

// White space alone counts as blank, by the same trimming that save() uses.
bool FilmMatchingSettingsCompact::blank() const {
    return unicode::trimWhiteSpace(std::string(field_.get_text())).empty();
}

// Return in the field gets here without passing the button's sensitivity, so the busy and empty
// cases are tested again.
void FilmMatchingSettingsCompact::save() {
    if (busy_) return;
    const std::string trimmed(unicode::trimWhiteSpace(std::string(field_.get_text())));
    if (trimmed.empty()) return;
    busy_ = true;
    note_.reset();
    show();
    struct Outcome {
        bool stored = false;
        std::optional<TMDB::InstalledKey> readBack;
    };
    offMain<Outcome>(
        [trimmed](TMDBKeySource& keys) {
            Outcome outcome;
            // Storing is followed by a read in the same job, because success needs both: a key
            // reported as stored but not found again gets its own message.
            outcome.stored = keys.storeInKeychain(trimmed);
            outcome.readBack = keys.installedKey();
            return outcome;
        },
        [this](Outcome outcome) {
            busy_ = false;
            answered_ = true;
            installed_ = outcome.readBack;
            if (outcome.stored && installed_) {
                // Clearing the field emits its changed signal and so runs show() at once; busy_
                // and installed_ are already up to date by then.
                field_.set_text("");
                noteIsError_ = false;
                note_ = Copy::saved;
                recheck();
                if (services_.rescan) services_.rescan();
            } else {
                noteIsError_ = true;
                note_ = outcome.stored ? Copy::notReadBack : Copy::refused;
            }
            show();
        });
}

// The outcome is judged by which key is still installed, not by the removal's return value. Any
// key left makes the note an error.
void FilmMatchingSettingsCompact::remove() {
    if (busy_) return;
    busy_ = true;
    show();
    offMain<std::optional<TMDB::InstalledKey>>(
        [](TMDBKeySource& keys) {
            (void)keys.removeFromKeychain();
            return keys.installedKey();
        },
        [this](std::optional<TMDB::InstalledKey> left) {
            busy_ = false;
            answered_ = true;
            installed_ = std::move(left);
            noteIsError_ = installed_.has_value();
            note_ = Copy::afterRemoval(installed_);
            // A key from elsewhere still in force is checked at once rather
            // than left "Checking your key…" until the pane is opened again.
            recheck();
            show();
        });
}

// Until the first answer arrives the text says checking, since an empty installed_ doesn't yet
// mean there is no key.
std::string FilmMatchingSettingsCompact::statusText() const {
    if (!answered_) return Copy::checking;
    return Copy::status(installed_.has_value(), keyState_);
}

// Safe to call repeatedly, as it only copies the fields into the widgets. The key row and the
// entry row are never visible together, and both stay hidden until the first answer.
void FilmMatchingSettingsCompact::show() {
    status_.set_text(statusText());
    dot_.setColour(answered_ ? Copy::dot(installed_.has_value(), keyState_) : &Palette::textSecondary);

    keyRow_->set_visible(answered_ && installed_.has_value());
    // Without a key these texts keep their old values, which don't show because the row is hidden.
    if (installed_) {
        masked_.set_text(installed_->masked);
        source_.set_text(TMDB::humanDescription(installed_->source));
        const bool removable = TMDB::isRemovableByApp(installed_->source);
        remove_.set_visible(removable);
        remove_.set_label(busy_ ? "Removing\u2026" : "Remove key");
        remove_.set_sensitive(!busy_);
        keyRow_->set_tooltip_text(removable ? Copy::keyringTooltip : Copy::outsideTooltip);
    }

    const bool entry = answered_ && !installed_;
    entryRow_->set_visible(entry);
    help_->set_visible(entry && context_.density != SettingsDensity::dense);
    field_.set_sensitive(!busy_);
    save_.set_label(busy_ ? "Saving\u2026" : "Save");
    save_.set_sensitive(!busy_ && !blank());

    noteLabel_.set_visible(note_.has_value());
    if (note_) {
        noteLabel_.set_text(*note_);
        const Palette& palette = context_.palette();
        TextStyles::apply(noteLabel_, TextStyle::callout, noteIsError_ ? palette.offline : palette.online);
    }
}

}  // namespace orlen
