/*
 * Builds the navigation pane section by section and registers each segment, switch and picker
 * under its preference key, so that one redraw can refresh them all from the store. A change by
 * the user is written to the store, whose observers call redraw; while redraw runs, syncing_ is
 * true and the handlers ignore the signals that its own updates raise. Slower facts, the memory in
 * use and the network the computer is on, are read on a worker queue each time the pane appears,
 * and their results are posted back to the main thread. Those posted results, like redraws asked
 * for from other threads, check alive_ before they touch the pane.
 */
#include "SettingsWindow/NavigationSettingsCompact.hpp"

#include <algorithm>

#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "ChannelKeys/GridFocus.hpp"
#include "ChannelModel/ChannelModelSettings.hpp"
#include "Channels/ChannelsSettings.hpp"
#include "MenuKit/OPicker.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Published.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QuickPlayer/QuickPlayerSettings.hpp"
#include "Rail/RailSettings.hpp"
#include "Rail/RailState.hpp"
#include "Settings/ChoicePicker.hpp"
#include "Settings/DSection.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/SettingsKitStyle.hpp"
#include "Settings/SettingsMuted.hpp"
#include "SettingsWindow/SegmentedChoice.hpp"
#include "SettingsWindow/SettingsControlRow.hpp"
#include "SettingsWindow/ShowActive.hpp"
#include "Shell/ShellSettings.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "Television/HomeNetwork.hpp"
#include "Watching/WatchingSettings.hpp"

namespace orlen {

namespace {

// The field's limits, stepRecent and redraw share these two bounds; they have to agree for a shown
// count to be one that can be stored.
constexpr int recentFloor = 1;
constexpr int recentCeiling = 50;
constexpr int idleChoices[] = {1, 5, 15, 30};

// The status rows' look: the callout size in the help colour.
void calloutStyle(Gtk::Widget& widget, Appearance& appearance) {
    SettingsKitStyle::install(widget);
    widget.add_css_class(SettingsKitStyle::callout);
    helpStyle(widget, appearance);
}

// A row whose title is asked its width without the row's height (wrapped
// text would be laid out again for every height the row is tried at).
SettingsControlRow* controlRow(const std::string& title, Gtk::Widget& control, const std::string& tooltip = {}) {
    return SettingsControlRow::widthFirstRow(title, control, tooltip);
}

// Finds the level whose raw name is the given text. Text that names no level gives none, which
// setReadyChoice takes to mean Dynamic.
std::optional<WarmLevel> levelOf(const std::string& raw) {
    for (WarmLevel level : WarmPlan::levels())
        if (WarmPlan::raw(level) == raw) return level;
    return std::nullopt;
}

// Shows what `get` answers: the picker reads it again; the radio buttons of
// the tidy look press the stored value's, or none.
template <class V>
void showChoice(ChoicePicker<V>& choice, const std::function<std::optional<V>()>& get, const std::vector<V>& values) {
    // There is a field only in the look that uses a popup picker; otherwise the choice is made of
    // radio buttons, handled below.
    if (auto* field = choice.picker()) {
        field->picker().reload();
        return;
    }
    const auto chosen = get();
    const auto& radios = choice.radios();
    // Clears the others before pressing the right one, in two passes, so that a stored value
    // without an option leaves nothing pressed: with 7 stored and the options 1, 5, 15 and 30, all
    // four end up off. Button i stands for values[i], so both lists must be in the same order.
    for (std::size_t i = 0; i < radios.size() && i < values.size(); ++i)
        if (!(chosen && *chosen == values[i])) radios[i]->set_active(false);
    for (std::size_t i = 0; i < radios.size() && i < values.size(); ++i)
        if (chosen && *chosen == values[i]) radios[i]->set_active(true);
}

}  // namespace

// 0 is the stored form of never closing; 15, for example, reads "15 minutes unused".
std::string NavigationSettingsCompact::Copy::closeAfter(int minutes) {
    return minutes == 0 ? "Never" : std::to_string(minutes) + " minutes unused";
}

std::string NavigationSettingsCompact::Copy::dropAfter(int minutes) {
    return minutes == 1 ? "1 minute" : std::to_string(minutes) + " minutes";
}

// Folds two settings into the one value the picker shows. The adaptive flag wins over the level,
// so (true, "light") is "dynamic" and (false, "light") is "light". Any other text, the empty one
// included, counts as "balanced", so the picker always has an option to show.
std::string NavigationSettingsCompact::Copy::readyChoice(bool adapts, const std::string& warmRaw) {
    if (adapts) return "dynamic";
    if (warmRaw == "light" || warmRaw == "media") return warmRaw;
    return "balanced";
}

// Tests the flag and the levels in the same order as readyChoice, with the same last case, so the
// sentence describes the level the picker shows. A new level has to be added to both.
std::string NavigationSettingsCompact::Copy::readyConsequence(bool adapts, const std::string& warmRaw) {
    if (adapts)
        return "Dynamic keeps channels ready while you are browsing and eases off on its own; every level pauses in "
               "power-saver mode.";
    if (warmRaw == "light") return "One channel kept ready: the least memory, the slowest opens.";
    if (warmRaw == "media") return "Every channel on Home kept ready: the fastest opens, a few hundred megabytes each.";
    return "Two or three channels kept ready, sized to this computer's memory.";
}

// No figure reads as still measuring, both before the first answer and when a measurement brings
// none.
std::string NavigationSettingsCompact::Copy::memory(const std::optional<long>& megabytes) {
    if (!megabytes) return measuring;
    return "Using " + std::to_string(*megabytes) + " MB of memory right now.";
}

// An empty place means that no lookup has finished yet. Away from home, the text also depends on
// whether a router was found, since only then is there a network to mark as home.
std::string NavigationSettingsCompact::Copy::here(const std::optional<IdleQuitPolicy::Place>& place, bool hasRouter) {
    if (!place) return checking;
    if (*place == IdleQuitPolicy::Place::home) return atHome;
    return hasRouter ? traveling : travelingNoRouter;
}

// An empty label means no button, and showHere hides it. That happens before the first answer, and
// away from home when no router was found.
std::string NavigationSettingsCompact::Copy::hereButton(const std::optional<IdleQuitPolicy::Place>& place,
                                                        bool hasRouter) {
    if (!place) return {};
    if (*place == IdleQuitPolicy::Place::home) return notMyHome;
    return hasRouter ? myHome : "";
}

// The sidebar's default is worked out from the member services_, because the parameter has been
// moved from by then. Members are initialised in the order of their declaration, so services_ must
// be declared before modeDefault_. The flags choose the sections, and the parts left out keep null
// row pointers, which redraw tests for.
NavigationSettingsCompact::NavigationSettingsCompact(const SettingsContext& context, Services services, bool showReady,
                                                     bool onlyReady, std::function<Gtk::Widget*()> more)
    : DensityForm(context, {}),
      context_(context),
      services_(std::move(services)),
      showReady_(showReady),
      onlyReady_(onlyReady),
      modeDefault_(RailState::storedMode(services_.forcedSidebarMode, context.preferences)),
      hereRow_(Gtk::Orientation::HORIZONTAL, 8),
      memoryRow_(Gtk::Orientation::HORIZONTAL, 6),
      soundSlot_(Gtk::Orientation::HORIZONTAL, 0),
      worker_(std::make_unique<SerialQueue>("settings-navigation")) {
    // The two flags are independent: onlyReady_ leaves out the five other sections, while
    // showReady_ alone decides whether the Ready section is built.
    if (!onlyReady_) {
        add(*sidebarSection());
        add(*homeSection());
        add(*launchSection());
        add(*idleSection());
    }
    if (showReady_) add(*readySection());
    if (!onlyReady_) add(*soundSection());
    // The caller's extra section comes last, and the function may answer null to add none.
    if (more)
        if (Gtk::Widget* extra = more()) add(*extra);

    // A key changed elsewhere redraws the pane; its observers run on the writing thread.
    auto changed = [this, alive = std::weak_ptr(alive_)](const std::string&, const std::optional<Defaults::Value>&) {
        if (MainQueue::isMainThread()) {
            // A key written on this thread during a redraw must not start another one inside it:
            // the inner redraw would clear syncing_ at its end, and the rest of the outer one
            // would be taken for the user's changes.
            if (!syncing_) redraw();
            return;
        }
        // Another thread may not touch the widgets or read syncing_, so the redraw is queued for
        // the main loop. It runs there on its own turn, if the pane still exists.
        MainQueue::post([this, alive] {
            if (alive.lock()) redraw();
        });
    };
    // A control's own handler only writes its key, and the rows that depend on it follow through
    // these observers. A new control therefore needs its key in this list, or changes made
    // elsewhere would not show until something else causes a redraw.
    for (const char* key :
         {ShellSettings::navStyle.key(), ChannelModelSettings::defaultSurface.key(), RailSettings::sidebarHeight.key(),
          ShellSettings::fullscreenOnLaunch.key(), ChannelsSettings::fullscreenSameSpace.key(),
          RailSettings::railClosedStyle.key(), RailSettings::railPeekOnStep.key(), RailSettings::sidebarMode.key(),
          WatchingSettings::recentCap.key(), RailSettings::nestStyle.key(),
          ChannelKeysSettings::homeSelectionStyle.key(), ChannelsSettings::warmLevel.key(),
          ChannelsSettings::warmAuto.key(), ChannelsSettings::warmAutoIdleMinutes.key(),
          ChannelKeysSettings::autoQuitIdleMinutes.key(), ChannelKeysSettings::autoQuitIdleMinutesAway.key(),
          QuickPlayerSettings::audioDevice.key()})
        observed_.push_back(context_.preferences.observe(key, changed));
    // The tooltips name the chords in force.
    chords_ = services_.shortcuts.changed.connect([this] { redraw(); });
    redraw();
    // The map signal comes each time the pane is shown, not just the first time, so the memory,
    // the network and the sound devices are read afresh on every visit.
    signal_map().connect([this] { appeared(); });
}

NavigationSettingsCompact::~NavigationSettingsCompact() {
    // The sources of redraws are cut first. alive_ goes before the worker, so a result that a last
    // job still posts is dropped. The worker goes here and not with the other members, because its
    // jobs read context_ and services_, which still exist while this body runs.
    chords_.disconnect();
    observed_.clear();
    alive_.reset();
    worker_.reset();
}

// An absent key gives the fallback, while a stored value of another type gives the empty text, so
// the two stay distinct: the first shows the default option and the second shows none.
std::string NavigationSettingsCompact::text(const std::string& key, const std::string& fallback) const {
    if (!context_.preferences.has(key)) return fallback;
    // A stored value that is no text matches no option.
    return context_.preferences.string(key).value_or("");
}

// Makes a row of segments bound to one text preference. The getter holds its own copies of the key
// and the fallback and reads the store on each refresh. The pair kept in segments_ is what redraw
// goes through and what segmented() searches.
SegmentedChoice* NavigationSettingsCompact::segment(const std::string& key, std::string fallback,
                                                    std::vector<std::pair<std::string, std::string>> options) {
    auto* choice = Gtk::make_managed<SegmentedChoice>(
        std::move(options), [this, key, fallback] { return text(key, fallback); },
        [this, key](const std::string& value) { context_.preferences.set(key, value); });
    segments_.emplace_back(key, choice);
    return choice;
}

Gtk::Switch* NavigationSettingsCompact::flag(const std::string& key, bool fallback) {
    auto* control = Gtk::make_managed<Gtk::Switch>();
    control->property_active().signal_changed().connect([this, key, control] {
        // The property's signal also comes when redraw sets the switch. Without this test, merely
        // showing the default of an absent key would write it to the store.
        if (syncing_) return;
        context_.preferences.set(key, control->get_active());
    });
    // Keeps the fallback with the switch, as redraw needs it again each time the key is absent.
    toggles_.push_back({key, fallback, control});
    return control;
}

template <class V>
Gtk::Widget* NavigationSettingsCompact::picker(const std::string& label, const std::string& key, V fallback,
                                               std::vector<std::pair<std::string, V>> options,
                                               std::function<void(const V&)> after) {
    typename OPicker<V>::Binding binding;
    // Answers the fallback for an absent key and nothing for a value of the wrong type, so text
    // stored where minutes belong selects no option and is not overwritten.
    binding.get = [this, key, fallback]() -> std::optional<V> {
        if (!context_.preferences.has(key)) return fallback;
        if constexpr (std::is_same_v<V, int>) {
            auto stored = context_.preferences.integer(key);
            return stored ? std::optional<V>(static_cast<int>(*stored)) : std::nullopt;
        } else {
            return context_.preferences.string(key);
        }
    };
    binding.set = [this, key, after = std::move(after)](const V& value) {
        if (syncing_) return;
        context_.preferences.set(key, value);
        // Runs after the write, so that whatever it sets off already finds the new value in the
        // store.
        if (after) after(value);
    };
    std::vector<V> values;
    // Copied before the options are moved into the picker; showChoice needs the values in the same
    // order as the radio buttons.
    for (auto& option : options) values.push_back(option.second);
    auto* choice = Gtk::make_managed<ChoicePicker<V>>(context_, label, binding, std::move(options));
    choices_.emplace_back(key, choice);
    // Wraps the typed picker in a plain function, so that redraw can refresh text and number
    // pickers from one list.
    pickers_.push_back([choice, get = binding.get, values = std::move(values)] { showChoice(*choice, get, values); });
    return choice;
}

Gtk::Widget* NavigationSettingsCompact::sidebarSection() {
    titles_.push_back(Copy::sidebar);
    std::vector<Gtk::Widget*> rows;
    // This segment takes modeDefault_ in place of the setting's own fallback. sidebarMode() reads
    // with the same default, so both give the same answer when no mode is stored.
    rows.push_back(controlRow(
        "Sidebar",
        *segment(RailSettings::sidebarMode.key(), modeDefault_,
                 {{"Always shown", "always"}, {"Shown at Home", "home"}, {"Autohide", "autohide"}}),
        "Always shown stays open through everything. Shown at Home closes when a channel opens. Autohide stays out "
        "of the way everywhere; the left edge slides it out."));
    rows.push_back(controlRow(
        "When closed", *segment(RailSettings::railClosedStyle, {{"Hidden", "hidden"}, {"Icon strip", "strip"}}),
        "Hidden: the left edge brings it back. Icon strip: a thin strip of icons stays; hovering it slides the sidebar "
        "out."));
    rows.push_back(
        controlRow("Height over a channel",
                   *segment(RailSettings::sidebarHeight, {{"Full", "full"}, {"Responsive", "responsive"}}),
                   "Responsive ends where the rows end, so a short list leaves more of the picture visible."));
    // The row is kept because its tooltip names key chords that can be rebound; redraw writes the
    // text from the chords in force.
    peekRow_ = controlRow("Peek while stepping channels", *flag(RailSettings::railPeekOnStep));
    rows.push_back(peekRow_);
    // Steps by 1 and pages by 5. The page size has to be 0, since an adjustment stops at its upper
    // bound less the page size.
    recentSpin_.set_adjustment(Gtk::Adjustment::create(static_cast<double>(WatchingSettings::recentCap.fallback()),
                                                       recentFloor, recentCeiling, 1, 5, 0));
    recentSpin_.set_numeric(true);
    recentSpin_.signal_value_changed().connect([this] {
        // Setting the field in redraw raises this signal too, and only a change by the user may
        // count as a step.
        if (!syncing_) stepRecent();
    });
    auto* recent = Gtk::make_managed<SettingsControlRow>("", recentSpin_,
                                                         "Right-click the Recently watched heading for the full history.");
    // The row's own label is replaced by recentLabel_, whose text redraw rewrites with the current
    // count.
    recent->remove(recent->label());
    recentLabel_.set_xalign(0);
    recentLabel_.set_hexpand(true);
    recent->prepend(recentLabel_);
    // The field is read by the line beside it, which says what its number counts.
    gtk_accessible_update_relation(GTK_ACCESSIBLE(recentSpin_.gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                   recentLabel_.gobj(), nullptr, -1);
    rows.push_back(recent);
    return Gtk::make_managed<DSection>(context_, Copy::sidebar, rows);
}

Gtk::Widget* NavigationSettingsCompact::homeSection() {
    titles_.push_back(Copy::home);
    std::vector<std::pair<std::string, std::string>> looks;
    // Every style but dim is titled "Enlarge", so a third style would need a title of its own
    // here.
    for (GridFocus::Style style : GridFocus::allStyles())
        looks.emplace_back(style == GridFocus::Style::dim ? "Dim the rest" : "Enlarge", GridFocus::rawValue(style));
    auto* selected = picker<std::string>("Selected tile", ChannelKeysSettings::homeSelectionStyle, looks);
    selected->set_tooltip_text(
        "Dim the rest: every other tile steps back. Enlarge: the tile you are on grows past its neighbors, the way "
        "Prime Video does.");
    auto* hubs = picker<std::string>("Hubs under a service", RailSettings::nestStyle,
                                     {{"Caret, indented when open", "disclosure"},
                                      {"Always open, indented", "hairline"},
                                      {"Chips under the service", "chips"},
                                      {"Flat, with a badge", "badge"},
                                      {"Icons only", "iconsOnly"}});
    hubs->set_tooltip_text(
        "A hub is a brand inside a service you already have, like Marvel inside Disney+. Right-click a hub to keep it "
        "at the main level.");
    auto* layout = picker<std::string>("Layout", ShellSettings::navStyle,
                                       {{"One rail", "rail"}, {"Top tabs", "tabs"}, {"Top shelf", "shelf"}});
    layout->set_tooltip_text(
        "One rail: channels and library in one sidebar. Top tabs: a slim bar at the top. Top shelf: the living-room "
        "home, one row of tiles along the bottom.");
    return Gtk::make_managed<DSection>(context_, Copy::home, std::vector<Gtk::Widget*>{selected, hubs, layout});
}

Gtk::Widget* NavigationSettingsCompact::launchSection() {
    titles_.push_back(Copy::onLaunch);
    std::vector<Gtk::Widget*> rows;
    rows.push_back(controlRow("Opens to", *segment(ChannelModelSettings::defaultSurface,
                                                   {{"Channels", "channels"}, {"Library", "library"}})));
    rows.push_back(controlRow("Start every launch in full screen", *flag(ShellSettings::fullscreenOnLaunch),
                              "Off: the window comes back the way you left it, full screen included."));
    sameSpaceRow_ =
        controlRow("Keep a video's full screen inside the window", *flag(ChannelsSettings::fullscreenSameSpace));
    rows.push_back(sameSpaceRow_);
    return Gtk::make_managed<DSection>(context_, Copy::onLaunch, rows);
}

Gtk::Widget* NavigationSettingsCompact::idleSection() {
    titles_.push_back(Copy::notInUse);
    std::vector<std::pair<std::string, int>> minutes;
    // One list of options serves both pickers; they differ only in the key they write.
    for (int n : IdleQuitPolicy::choices) minutes.emplace_back(Copy::closeAfter(n), n);
    auto* home = picker<int>("At home, close Orlen after", ChannelKeysSettings::autoQuitIdleMinutes, minutes);
    auto* away = picker<int>("Traveling, close Orlen after", ChannelKeysSettings::autoQuitIdleMinutesAway, minutes);
    hereRow_.set_valign(Gtk::Align::CENTER);
    calloutStyle(hereStatus_, context_.appearance);
    hereStatus_.set_xalign(0);
    hereButton_.add_css_class("small");
    hereButton_.set_valign(Gtk::Align::CENTER);
    hereButton_.signal_clicked().connect([this] {
        // The lookup waits for the kernel's tables, which answer at once.
        HomeNetwork network(context_.preferences, services_.proc);
        // The button is hidden until a place is known, so the other branch is reached from the
        // button only when the computer is away and a router was found.
        if (herePlace_ == IdleQuitPolicy::Place::home)
            network.forgetCurrentHome();
        else
            network.markCurrentAsHome();
        // Looks the place up again instead of assuming the outcome; the text and the button change
        // when the worker's answer arrives.
        readHere();
    });
    hereRow_.append(hereStatus_);
    hereRow_.append(hereButton_);
    auto* help = Gtk::make_managed<HelpLine>(
        context_,
        "Orlen stays open while something plays, while the phone remote is in use, while another device streams from "
        "this computer, and while it is driving the TV.");
    // No place is known yet, so this shows the checking text and hides the button until the first
    // lookup ends.
    showHere();
    return Gtk::make_managed<DSection>(context_, Copy::notInUse, std::vector<Gtk::Widget*>{home, away, &hereRow_, help});
}

Gtk::Widget* NavigationSettingsCompact::readySection() {
    titles_.push_back(Copy::ready);
    typename OPicker<std::string>::Binding binding;
    // This picker stands for two preferences, the adaptive flag and the fixed level, so it has a
    // binding of its own instead of one made by picker() for a single key.
    binding.get = [this]() -> std::optional<std::string> { return readyChoice(); };
    binding.set = [this](const std::string& value) {
        if (!syncing_) setReadyChoice(value);
    };
    ChoicePicker<std::string>::Options levels{{"Dynamic", "dynamic"},
                                              {"Light footprint", "light"},
                                              {"Balanced", "balanced"},
                                              {"Media mode (use everything)", "media"}};
    std::vector<std::string> values;
    for (auto& level : levels) values.push_back(level.second);
    auto* keep = Gtk::make_managed<ChoicePicker<std::string>>(context_, "Keep ready", binding, std::move(levels));
    keep->set_tooltip_text(
        "Dynamic keeps everything ready while you are in the channels and eases off on its own. Media mode keeps "
        "every channel ready, a few hundred megabytes each.");
    // Not a preference key, only the name under which choice() finds this picker.
    choices_.emplace_back("readyChoice", keep);
    pickers_.push_back([keep, get = binding.get, values = std::move(values)] { showChoice(*keep, get, values); });
    std::vector<std::pair<std::string, int>> drops;
    for (int n : idleChoices) drops.emplace_back(Copy::dropAfter(n), n);
    // Only matters in the Dynamic choice, so redraw hides the row while the adaptive flag is off.
    // A new number of minutes is stored first, and then the pool is asked to reconsider.
    idleRow_ = picker<int>("Drop to the smallest footprint after", ChannelsSettings::warmAutoIdleMinutes, drops,
                           [this](const int&) { services_.reconsider(); });
    calloutStyle(memory_, context_.appearance);
    memory_.set_xalign(0);
    measureAgain_.set_label(Copy::measureAgain);
    measureAgain_.add_css_class("small");
    measureAgain_.set_valign(Gtk::Align::CENTER);
    measureAgain_.signal_clicked().connect([this] { readMB(); });
    memoryRow_.set_valign(Gtk::Align::CENTER);
    memoryRow_.append(memory_);
    memoryRow_.append(measureAgain_);
    consequence_ = Gtk::make_managed<HelpLine>(context_, "");
    showMemory();
    return Gtk::make_managed<DSection>(context_, Copy::ready,
                                       std::vector<Gtk::Widget*>{keep, idleRow_, &memoryRow_, consequence_});
}

Gtk::Widget* NavigationSettingsCompact::soundSection() {
    titles_.push_back(Copy::sound);
    soundSlot_.set_tooltip_text(
        "Pick a room to send the library's sound there; the rest of the computer keeps its own output. Devices "
        "appear once something has played.");
    soundSlot_.set_hexpand(true);
    // No devices have been read at this point, so the picker first offers just this computer's
    // output; appeared builds it again with the engine's list.
    buildSound();
    return Gtk::make_managed<DSection>(context_, Copy::sound, std::vector<Gtk::Widget*>{&soundSlot_});
}

void NavigationSettingsCompact::buildSound() {
    // The picker is made anew each time the pane appears; without this the old one would stay in
    // the row beside it.
    if (auto* old = soundSlot_.get_first_child()) soundSlot_.remove(*old);
    soundOptions_ = {{Copy::thisOutput, "auto"}};
    for (const auto& device : audioDevices_) soundOptions_.emplace_back(device.describes, device.name);
    // Two devices may describe themselves alike; the picker tells options by value.
    std::vector<std::pair<std::string, std::string>> options;
    // The first option with a given value stays. The "auto" entry is put in before the devices, so
    // a device of that name adds no second line, while two devices that are described alike but
    // named differently are both kept.
    for (const auto& option : soundOptions_)
        if (std::none_of(options.begin(), options.end(), [&](const auto& o) { return o.second == option.second; }))
            options.push_back(option);
    typename OPicker<std::string>::Binding binding;
    binding.get = [this]() -> std::optional<std::string> { return text(QuickPlayerSettings::audioDevice); };
    binding.set = [this](const std::string& device) { chooseSound(device); };
    auto* field = Gtk::make_managed<OPicker<std::string>>("Play sound through", binding, std::move(options), false,
                                                          ChoicePicker<std::string>::minWidth, context_.popups);
    field->set_hexpand(true);
    qx::QXEnvironment::setAppearance(*field, context_.appearance);
    soundSlot_.append(*field);
}

void NavigationSettingsCompact::chooseSound(const std::string& device) {
    // Stored before the engine is asked for, so the choice is kept even when there is no engine to
    // take it now.
    QuickPlayerSettings::audioDevice.write(context_.preferences, device);
    if (MPVEngine* engine = services_.engine ? services_.engine() : nullptr) engine->setAudioDevice(device);
}

void NavigationSettingsCompact::stepRecent() {
    // A step moves the stored count by the step, then holds it within the range,
    // so a count stored outside it comes back inside on the first step.
    const int step = static_cast<int>(recentSpin_.get_value()) - shownCap_;
    const int next = std::clamp(recentCap() + step, recentFloor, recentCeiling);
    // The step was worked out beforehand because this write can redraw the pane through its
    // observer, and that resets shownCap_.
    WatchingSettings::recentCap.write(context_.preferences, std::int64_t{next});
    services_.recent.noteChange();
    redraw();
}

std::vector<std::string> NavigationSettingsCompact::sectionTitles() const {
    return titles_;
}

std::string NavigationSettingsCompact::readyChoice() const {
    return Copy::readyChoice(ChannelsSettings::warmAuto.read(context_.preferences), text(ChannelsSettings::warmLevel));
}

// A level's name turns the adaptive flag off and stores the level; any other value, in practice
// "dynamic", only turns the flag on. So leaving "light" for Dynamic keeps "light" stored beneath
// it.
void NavigationSettingsCompact::setReadyChoice(const std::string& value) {
    if (auto level = levelOf(value)) {
        // The pool reads the flag from the store, so it is there before it reconsiders.
        ChannelsSettings::warmAuto.write(context_.preferences, false);
        services_.reconsider();
        ChannelsSettings::warmLevel.write(context_.preferences, value);
        services_.storeLevel(*level);
    } else {
        // The fixed level stays stored, and comes back when Dynamic is left.
        ChannelsSettings::warmAuto.write(context_.preferences, true);
        services_.reconsider();
    }
    // Between the two writes above, the store holds the flag off with the previous level, and a
    // redraw at that moment shows the previous level. This one shows the finished pair.
    redraw();
}

std::string NavigationSettingsCompact::sidebarMode() const {
    return text(RailSettings::sidebarMode.key(), modeDefault_);
}

// Gives the count as stored, without holding it to the range; stepRecent and redraw do that where
// they need it.
int NavigationSettingsCompact::recentCap() const {
    return static_cast<int>(WatchingSettings::recentCap.read(context_.preferences));
}

// Answers null for a key that has no segments here, which includes those of sections that were not
// built.
SegmentedChoice* NavigationSettingsCompact::segmented(const std::string& key) {
    for (auto& [k, choice] : segments_)
        if (k == key) return choice;
    return nullptr;
}

Gtk::Widget* NavigationSettingsCompact::choice(const std::string& key) {
    for (auto& [k, widget] : choices_)
        if (k == key) return widget;
    return nullptr;
}

Gtk::Switch* NavigationSettingsCompact::toggle(const std::string& key) {
    for (auto& t : toggles_)
        if (t.key == key) return t.control;
    return nullptr;
}

std::string NavigationSettingsCompact::peekTooltip() const {
    return peekRow_ && peekRow_->get_tooltip_text().c_str() ? std::string(peekRow_->get_tooltip_text()) : "";
}

std::string NavigationSettingsCompact::sameSpaceTooltip() const {
    return sameSpaceRow_ ? std::string(sameSpaceRow_->get_tooltip_text()) : "";
}

void NavigationSettingsCompact::redraw() {
    // Held true until the last line, so that none of the updates between is written back as a
    // choice. A return added in between would leave it set, and the switches, pickers and count
    // field would ignore the user from then on.
    syncing_ = true;
    for (auto& [key, choice] : segments_) choice->refresh();
    for (auto& t : toggles_) showActive(*t.control, context_.preferences.boolOr(t.key, t.fallback));
    for (auto& refresh : pickers_) refresh();
    if (peekRow_)
        peekRow_->set_tooltip_text(services_.shortcuts.primary(ShortcutAction::previousChannel).display() + " and " +
                                   services_.shortcuts.primary(ShortcutAction::nextChannel).display() +
                                   " slide the sidebar out for a moment so you can see where you landed.");
    if (sameSpaceRow_)
        sameSpaceRow_->set_tooltip_text(
            "On: a service's own full-screen button fills the window without the desktop's full screen. " +
            services_.shortcuts.primary(ShortcutAction::toggleFullScreen).display() +
            " is always the desktop's full screen.");
    // The count belongs to the sidebar section, which is not built in this case, and the field
    // then has no range set.
    if (!onlyReady_) {
        const int cap = recentCap();
        recentLabel_.set_text(Copy::recentPrefix + std::to_string(cap));
        // The line tells the stored count while the field can only hold one in range: with 80
        // stored, the line says 80 and the field 50.
        recentSpin_.set_value(std::clamp(cap, recentFloor, recentCeiling));
        // Taken back from the field, not from the store, as stepRecent measures the next step from
        // the number that was on show.
        shownCap_ = static_cast<int>(recentSpin_.get_value());
    }
    // The row is null when the Ready section was left out, and so is the consequence line below.
    if (idleRow_) idleRow_->set_visible(ChannelsSettings::warmAuto.read(context_.preferences));
    if (consequence_)
        consequence_->set_text(Copy::readyConsequence(ChannelsSettings::warmAuto.read(context_.preferences),
                                                      text(ChannelsSettings::warmLevel)));
    syncing_ = false;
}

void NavigationSettingsCompact::showHere() {
    hereStatus_.set_text(Copy::here(herePlace_, hereHasRouter_));
    const std::string button = Copy::hereButton(herePlace_, hereHasRouter_);
    hereButton_.set_label(button);
    // The visibility follows from the label, so hereButton alone decides when the button is
    // offered.
    hereButton_.set_visible(!button.empty());
}

void NavigationSettingsCompact::showMemory() { memory_.set_text(Copy::memory(webMB_)); }

void NavigationSettingsCompact::readHere() {
    // The homes are read from the preferences here, on the main thread, and the finished list
    // moves into the job.
    auto homes = HomeNetwork(context_.preferences, services_.proc).homes();
    worker_->post([this, alive = std::weak_ptr(alive_), proc = services_.proc, homes = std::move(homes)] {
        // Reads only the kernel's tables; the home list came from the main loop.
        auto router = HomeNetwork(context_.preferences, proc).currentRouter();
        const auto place = IdleQuitPolicy::place(router, homes);
        MainQueue::post([this, alive, place, found = router.has_value()] {
            // Tested on the main thread, where the pane is also destroyed, so it stays alive for
            // the lines that follow.
            if (!alive.lock()) return;
            herePlace_ = place;
            // Set together with the place from the same lookup, because the text and the button
            // depend on both.
            hereHasRouter_ = found;
            showHere();
        });
    });
}

void NavigationSettingsCompact::readMB() {
    worker_->post([this, alive = std::weak_ptr(alive_)] {
        // Runs on the worker, so the measure function has to be callable away from the main
        // thread. Without one there is no figure, and the line stays at the measuring text.
        auto megabytes = services_.measure ? services_.measure() : std::nullopt;
        MainQueue::post([this, alive, megabytes] {
            if (!alive.lock()) return;
            webMB_ = megabytes;
            showMemory();
        });
    });
}

// The memory and the place are only asked for here, and their answers come later. The sound
// devices are taken from the engine at once, so the picker built below already lists them. Without
// an engine the list is empty and only this computer's output is offered.
void NavigationSettingsCompact::appeared() {
    readMB();
    readHere();
    MPVEngine* engine = services_.engine ? services_.engine() : nullptr;
    audioDevices_ = engine ? engine->audioDevices() : std::vector<AudioDevice>{};
    if (!onlyReady_) buildSound();
}

}  // namespace orlen
