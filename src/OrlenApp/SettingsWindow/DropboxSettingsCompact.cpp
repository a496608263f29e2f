/*
 * Builds the Dropbox pane once and then keeps it current by reading its services again. A change
 * in the sign-in, the source or the music runs refresh(), which shows or hides the fixed rows and
 * has buildFolderPart() discard and remake the folder rows, the add row and the status row. Button
 * handlers change the services or the pane's own adding_, pick_ and appKeySaved_. Those live in
 * the pane because the remade widgets cannot carry them over. The wording rules sit in Copy and
 * work from their arguments alone.
 */
#include "SettingsWindow/DropboxSettingsCompact.hpp"

#include <algorithm>
#include <chrono>

#include <gtkmm/spinner.h>

#include "Dropbox/DropboxAuth.hpp"
#include "Dropbox/DropboxSource.hpp"
#include "I18n/WhiteSpace.hpp"
#include "I18n/ZoneCalendar.hpp"
#include "MediaShell/Pluralize.hpp"
#include "MediaShell/TextStyle.hpp"
#include "MenuKit/OPicker.hpp"
#include "Music/DropboxMusic.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/RenderSample.hpp"
#include "Settings/SettingsKitStyle.hpp"
#include "Settings/SettingsMuted.hpp"
#include "Settings/SettingsValue.hpp"
#include "SettingsWindow/SettingsControlRow.hpp"

namespace orlen {

namespace {

// A muted label of `text`.
Gtk::Label* muted(const std::string& text, Appearance& appearance) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    settingsMuted(*label, appearance);
    return label;
}

// A problem line: the callout size in the palette's offline colour, following the scheme.
void problemStyle(Gtk::Label& label, Appearance& appearance) {
    label.set_xalign(0);
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    SettingsKitStyle::follow(label, appearance, "orlen-dropbox-problem", [&label](bool dark) {
        TextStyles::apply(label, TextStyle::callout, Palette::forScheme(dark).offline);
    });
}

// Removing a managed child gives up the box's hold on it, so a raw pointer kept to one must not be
// used after this.
void clear(Gtk::Box& box) {
    while (auto* child = box.get_first_child()) box.remove(*child);
}

}  // namespace

// Without a library the line depends on the folders and the scan; with one it gives counts. For
// 600 entries and 360 videos it says 360 video and 240 music: music is the remainder, so videos
// must not exceed entries.
std::string DropboxSettingsCompact::Copy::statusLine(const Status& s) {
    if (!s.streaming) {
        if (s.folders == 0) return noFolders;
        if (!s.scanning) return listedIdle;
        return "Listing " + s.scanningFolder.value_or("the folders") + "\u2026";
    }
    std::string line = Pluralize::items(static_cast<std::int64_t>(s.entries)) + " streaming: " +
                       std::to_string(s.videos) + " video, " + std::to_string(s.entries - s.videos) + " music";
    // The tag progress drops out once it is finished: 180 of 240 is shown, 240 of 240 is not.
    if (s.musicTotal >= 1 && s.musicTagged < s.musicTotal)
        line += " \u00B7 reading tags " + std::to_string(s.musicTagged) + " of " + std::to_string(s.musicTotal);
    return line;
}

std::string DropboxSettingsCompact::Copy::statusTooltipFor(const std::optional<double>& lastScan,
                                                           const std::string& locale) {
    std::string text = statusTooltip;
    if (!lastScan) return text;
    // lastScan holds seconds with a fraction: 1.5 becomes 1,500,000,000 nanoseconds.
    const auto at = unicode::Instant(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(*lastScan)));
    return text + "Listed " + unicode::ZoneCalendar::host(locale).formatMediumDateShortTime(at, locale) +
           "; refreshed daily.";
}

std::vector<std::pair<std::string, std::string>> DropboxSettingsCompact::Copy::pickerOptions(
    const std::vector<std::string>& choices, const std::vector<std::string>& folders) {
    // The first option carries the empty value, which add() reads as nothing picked. With choices
    // A, B, B and the folder A, the result is that option followed by one B.
    std::vector<std::pair<std::string, std::string>> options{{choose, ""}};
    for (const auto& choice : choices) {
        if (std::find(folders.begin(), folders.end(), choice) != folders.end()) continue;
        // A choice listed twice is offered once: the picker tells options apart by value.
        if (std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.second == choice; }) !=
            options.end())
            continue;
        options.emplace_back(choice, choice);
    }
    return options;
}

// Returns a copy in the same order with each entry equal to `folder` left out, duplicates
// included; a name that is not listed changes nothing.
std::vector<std::string> DropboxSettingsCompact::Copy::without(const std::vector<std::string>& folders,
                                                               const std::string& folder) {
    std::vector<std::string> kept;
    for (const auto& f : folders)
        if (f != folder) kept.push_back(f);
    return kept;
}

// The fixed rows are made here once and later only shown, hidden or relabelled; folderPart_ starts
// empty and is filled by the first refresh().
DropboxSettingsCompact::DropboxSettingsCompact(const SettingsContext& context, Services services)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10),
      context_(context),
      services_(std::move(services)),
      signIn_(Copy::signIn),
      signOut_(Copy::signOut),
      appKeySave_("Save"),
      stored_(Gtk::Orientation::HORIZONTAL, 4),
      folderPart_(Gtk::Orientation::VERTICAL, 10) {
    // The account row: the signed-in text and "Sign out", or the sign-in button.
    auto* accountBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    settingsMuted(accountText_, context.appearance);
    accountBox->append(accountText_);
    accountBox->append(signOut_);
    accountBox->append(signIn_);
    signOut_.signal_clicked().connect([this] { services_.auth.signOut(); });
    signIn_.signal_clicked().connect([this] { services_.auth.signIn(); });
    accountRow_ = Gtk::make_managed<SettingsControlRow>(Copy::account, *accountBox);
    rcloneRow_ = Gtk::make_managed<SettingsValue>(context, Copy::account, Copy::rcloneAccount);
    problemStyle(signInProblem_, context.appearance);

    // The app key row: the field, "Save" and the stored note.
    auto* keyBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    appKeyField_.set_size_request(240, -1);
    appKeyField_.set_hexpand(false);
    settingsHint(appKeyField_, Copy::appKey, context.appearance);
    gtk_accessible_update_property(GTK_ACCESSIBLE(appKeyField_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, Copy::appKey,
                                   -1);
    // Save follows the trimmed text, so spaces alone leave it off. Enter in the field goes to
    // saveAppKey() without this test.
    appKeyField_.signal_changed().connect([this] {
        appKeySave_.set_sensitive(!unicode::trimWhiteSpace(std::string(appKeyField_.get_text())).empty());
    });
    appKeyField_.signal_activate().connect([this] { saveAppKey(); });
    appKeySave_.signal_clicked().connect([this] { saveAppKey(); });
    appKeySave_.set_sensitive(false);
    auto* check = Gtk::make_managed<Gtk::Label>("\u2714");
    SettingsKitStyle::follow(*check, context.appearance, "orlen-dropbox-check", [check](bool dark) {
        TextStyles::apply(*check, TextStyle::callout, Pango::Weight::BOLD, Palette::forScheme(dark).online);
    });
    auto* storedText = muted(Copy::stored, context.appearance);
    SettingsKitStyle::install(*storedText);
    storedText->add_css_class(SettingsKitStyle::callout);
    stored_.append(*check);
    stored_.append(*storedText);
    keyBox->append(appKeyField_);
    keyBox->append(appKeySave_);
    keyBox->append(stored_);
    appKeyRow_ = Gtk::make_managed<SettingsControlRow>(Copy::appKey, *keyBox, Copy::appKeyTooltip);

    append(*accountRow_);
    append(*rcloneRow_);
    append(signInProblem_);
    append(*appKeyRow_);
    append(folderPart_);

    // Subscribing comes after the rows exist, because refresh() dereferences accountRow_,
    // rcloneRow_ and appKeyRow_. The connections are kept for the destructor to cut.
    for (Observable* source : std::initializer_list<Observable*>{&services_.auth, &services_.source, &services_.music})
        observed_.push_back(source->changed.connect([this] { refresh(); }));
    refresh();
}

DropboxSettingsCompact::~DropboxSettingsCompact() {
    // The handlers capture this, so a source that outlives the pane would otherwise call refresh()
    // on a destroyed object.
    for (auto& connection : observed_) connection.disconnect();
}

// An unset function counts as no rclone; it is tested first because calling an empty std::function
// throws.
bool DropboxSettingsCompact::rcloneShown() const { return services_.rclone && services_.rclone().has_value(); }


void DropboxSettingsCompact::refresh() {
    DropboxAuth& auth = services_.auth;
    const bool signedIn = auth.signedIn.get();
    const bool keyAvailable = auth.appKeyConfigured.get();
    const bool rclone = rcloneShown();

    // The account row, one of four.
    accountRow_->set_visible(signedIn || keyAvailable);
    // The rclone row needs both a sign-in and an app key to be missing. With no rclone either, no
    // account row is left, and the app key row below is the one that shows.
    rcloneRow_->set_visible(!signedIn && !keyAvailable && rclone);
    accountText_.set_visible(signedIn);
    signOut_.set_visible(signedIn && !services_.controlToken);
    signIn_.set_visible(!signedIn);
    if (signedIn) {
        // The text starts with the general wording, which stays while no account is known; a
        // control token takes precedence over the account's address.
        std::string text = Copy::signedIn;
        if (services_.controlToken) text = Copy::controlToken;
        else if (auth.account.get()) text = services_.sample && services_.sample->on() ? Copy::sampleEmail
                                                                                        : auth.account.get()->email;
        accountText_.set_text(text);
        accountRow_->set_has_tooltip(false);
    } else {
        signIn_.set_label(auth.busy.get() ? Copy::signingIn : Copy::signIn);
        // Off while a sign-in is running, so a second one cannot be started from this button.
        signIn_.set_sensitive(!auth.busy.get());
        accountRow_->set_tooltip_text(rclone ? Copy::rcloneTooltip : Copy::browserTooltip);
    }

    signInProblem_.set_visible(auth.problem.get().has_value());
    if (auth.problem.get()) signInProblem_.set_text(*auth.problem.get());

    // When forced, the row shows in any state; otherwise it goes as soon as there is a key or a
    // sign-in.
    appKeyRow_->set_visible(services_.keyRowForced || (!keyAvailable && !signedIn));
    stored_.set_visible(appKeySaved_);

    buildFolderPart();
}

// When the sign-in refuses the key, the typed text stays in the field for another try and the
// stored flag is left alone.
void DropboxSettingsCompact::saveAppKey() {
    // Blank text still goes to the sign-in, which answers with its problem sentence.
    if (!services_.auth.setAppKey(std::string(appKeyField_.get_text()))) return;
    appKeySaved_ = true;
    // Clearing the text fires the field's changed handler, which turns Save off again.
    appKeyField_.set_text("");
    stored_.set_visible(true);
    later_.ask();
}

// addRow() reads adding_ at the next rebuild and shows the picker. A later change from the source
// rebuilds it again with the choices held by then.
void DropboxSettingsCompact::openAdd() {
    adding_ = true;
    services_.source.loadChoices();
    later_.ask();
}

void DropboxSettingsCompact::add() {
    // The empty value belongs to the picker's first option, so there is nothing to add.
    if (pick_.empty()) return;
    auto folders = services_.source.folders();
    folders.push_back(pick_);
    // The new list goes in before scan() below, so the listing is asked for with the added folder
    // already in place.
    services_.source.setFolders(std::move(folders));
    // Emptied so that the next add starts on the picker's first option.
    pick_.clear();
    adding_ = false;
    services_.source.scan();
    later_.ask();
}

// Leaves pick_ as it was, so the picker opens on the same choice next time.
void DropboxSettingsCompact::cancelAdd() {
    adding_ = false;
    later_.ask();
}

void DropboxSettingsCompact::removeFolder(const std::string& folder) {
    services_.source.setFolders(Copy::without(services_.source.folders(), folder));
    // This asks later_ and does not call refresh() directly, which would take away the clicked
    // button while its handler is still running.
    later_.ask();
}

std::string DropboxSettingsCompact::statusLine() const {
    const DropboxSource& dbx = services_.source;
    const bool sample = services_.sample && services_.sample->on();
    Copy::Status s;
    s.streaming = dbx.library().has_value();
    s.folders = dbx.folders().size();
    s.scanning = dbx.scanning.get();
    if (dbx.scanningFolder.get())
        s.scanningFolder = services_.sample ? services_.sample->folder(*dbx.scanningFolder.get(), dbx.folders())
                                            : *dbx.scanningFolder.get();
    if (s.streaming) {
        const auto entries = dbx.entries();
        s.entries = entries.size();
        s.videos = static_cast<std::size_t>(
            std::count_if(entries.begin(), entries.end(), [](const MeshEntry& e) { return e.kind == "video"; }));
        s.musicTotal = services_.music.total.get();
        s.musicTagged = services_.music.tagged.get();
        // The sample puts in fixed counts: 600 entries with 360 videos, which leaves 240 music.
        // The tag counts become 180 of 240 only while the real reading is unfinished, so a
        // finished one still shows no progress.
        if (sample) {
            s.entries = 600;
            s.videos = 360;
            if (s.musicTotal >= 1 && s.musicTagged < s.musicTotal) {
                s.musicTotal = 240;
                s.musicTagged = 180;
            }
        }
    }
    return Copy::statusLine(s);
}

std::string DropboxSettingsCompact::statusTooltip() const {
    return Copy::statusTooltipFor(services_.source.lastScan.get(), services_.locale);
}

void DropboxSettingsCompact::buildFolderPart() {
    clear(folderPart_);
    // These pointed at widgets just removed. The ones that this pass does not make again must read
    // as null, such as dot_ when only the help line is shown.
    help_ = nullptr;
    dot_ = nullptr;
    listingProblem_ = nullptr;
    folderStates_.clear();
    folderLabels_.clear();
    options_.clear();
    const bool signedIn = services_.auth.signedIn.get();
    // With neither a sign-in nor rclone there are no folder rows: one help line takes their place,
    // worded by whether an app key is already there to sign in with.
    if (!signedIn && !rcloneShown()) {
        help_ = Gtk::make_managed<HelpLine>(
            context_, services_.auth.appKeyConfigured.get() ? Copy::signInHelp : Copy::needsRclone);
        folderPart_.append(*help_);
        return;
    }
    const auto& folders = services_.source.folders();
    // Places count from 1, because folderRow() multiplies by the place for its sample counts and 0
    // would show an empty first folder.
    for (std::size_t i = 0; i < folders.size(); ++i) folderPart_.append(*folderRow(folders[i], i + 1));
    folderPart_.append(*addRow());
    folderPart_.append(*statusRow());
    if (const auto& problem = services_.source.problem.get()) {
        listingProblem_ = Gtk::make_managed<Gtk::Label>(*problem);
        problemStyle(*listingProblem_, context_.appearance);
        folderPart_.append(*listingProblem_);
    }
}

Gtk::Widget* DropboxSettingsCompact::folderRow(const std::string& folder, std::size_t place) {
    const DropboxSource& dbx = services_.source;
    const bool sample = services_.sample && services_.sample->on();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    std::string state;
    // A listing in progress wins over an earlier count for the same folder, and a folder with
    // neither reads as not listed. When no folder is being scanned the comparison is false.
    if (dbx.scanningFolder.get() == folder) {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->set_size_request(12, 12);
        spinner->start();
        content->append(*spinner);
        state = Copy::listing;
    } else if (auto found = dbx.counts.get().find(folder); found != dbx.counts.get().end()) {
        // In the sample the first folder shows 120 items and the second 240, whatever was really
        // counted.
        state = Pluralize::items(sample ? static_cast<std::int64_t>(120 * place)
                                        : static_cast<std::int64_t>(found->second));
    } else {
        state = Copy::notListed;
    }
    content->append(*muted(state, context_.appearance));
    auto* remove = Gtk::make_managed<Gtk::Button>(Copy::remove);
    // The name is captured by value, since the reference passed in need not last until the click.
    remove->signal_clicked().connect([this, folder] { removeFolder(folder); });
    content->append(*remove);
    const std::string label = services_.sample ? services_.sample->folder(folder, dbx.folders()) : folder;
    // Both lists grow in row order, so one index stands for the same folder in each.
    folderStates_.push_back(state);
    folderLabels_.push_back(label);
    return Gtk::make_managed<SettingsControlRow>(label, *content);
}

// Makes one of two rows: the buttons to add, list again and read tags, or, while adding_ is set,
// the picker with its confirm and cancel buttons.
Gtk::Widget* DropboxSettingsCompact::addRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    const DropboxSource& dbx = services_.source;
    if (!adding_) {
        auto* open = Gtk::make_managed<Gtk::Button>(Copy::addFolder);
        open->signal_clicked().connect([this] { openAdd(); });
        row->append(*open);
        auto* again = Gtk::make_managed<Gtk::Button>(dbx.scanning.get() ? Copy::listing : Copy::listAgain);
        // Listing again needs at least one folder and no scan already running.
        again->set_sensitive(!dbx.scanning.get() && !dbx.folders().empty());
        again->signal_clicked().connect([this] { services_.source.scan(); });
        row->append(*again);
        if (services_.music.total.get() > 0) {
            auto* tags = Gtk::make_managed<Gtk::Button>(Copy::readTags);
            tags->set_sensitive(!services_.music.running.get());
            tags->set_tooltip_text(Copy::readTagsTooltip);
            tags->signal_clicked().connect([this] { services_.music.rebuild(); });
            row->append(*tags);
        }
        return row;
    }
    options_ = Copy::pickerOptions(dbx.choices.get(), dbx.folders());
    auto* addButton = Gtk::make_managed<Gtk::Button>(Copy::add);
    OPicker<std::string>::Binding binding;
    // The picker reads and writes pick_ in the pane, so a rebuild that a source sets off in the
    // middle of adding keeps the choice.
    binding.get = [this] { return std::optional<std::string>(pick_); };
    binding.set = [this, addButton](const std::string& value) {
        pick_ = value;
        // The button is captured as a raw pointer; it sits in the same row as the picker, so a
        // rebuild removes both together.
        addButton->set_sensitive(!pick_.empty());
    };
    auto* picker = Gtk::make_managed<OPicker<std::string>>(Copy::pickerLabel, std::move(binding), options_, true,
                                                            150, context_.popups);
    qx::QXEnvironment::setAppearance(*picker, context_.appearance);
    row->append(*picker);
    // The setter above covers later picks; this covers the value pick_ may already hold when the
    // row is remade.
    addButton->set_sensitive(!pick_.empty());
    addButton->signal_clicked().connect([this] { add(); });
    row->append(*addButton);
    auto* cancel = Gtk::make_managed<Gtk::Button>(Copy::cancel);
    cancel->signal_clicked().connect([this] { cancelAdd(); });
    row->append(*cancel);
    return row;
}

Gtk::Widget* DropboxSettingsCompact::statusRow() {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    const bool streaming = services_.source.library().has_value();
    // The dot is given a palette member and the appearance, not a finished colour, so its colour
    // can depend on the scheme.
    dot_ = Gtk::make_managed<StatusDot>(context_.appearance, streaming ? &Palette::online : &Palette::offline);
    content->append(*dot_);
    auto* line = muted(statusLine(), context_.appearance);
    // A long status is cut with an ellipsis at its end, so the row stays one line high.
    line->set_ellipsize(Pango::EllipsizeMode::END);
    line->set_single_line_mode(true);
    content->append(*line);
    return Gtk::make_managed<SettingsControlRow>(Copy::status, *content, statusTooltip());
}

}  // namespace orlen
