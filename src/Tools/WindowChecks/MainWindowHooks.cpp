/*
 * Carries out the main window's verification steps. A dispatch gathers the channel ids into a
 * catalogue, gets from MainWindowHooksVerify the steps the environment asks for, performs those
 * without a delay on the spot and hands the rest to the frame's timers. Both ways end in
 * perform(), which calls an object in Parts or the attention callback. Parts holds references and
 * the timers capture `this`, so all of these must live until the pending timers have run or their
 * content is destroyed.
 */
#include "WindowChecks/MainWindowHooks.hpp"

#include <map>
#include <memory>
#include <set>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelModelSettings.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/ChannelUsage.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "MainWindow/RootView.hpp"
#include "Platform/Defaults.hpp"
#include "Rail/RailState.hpp"
#include "Shell/VerificationHooks.hpp"
#include "WindowChecks/FullScreenCheck.hpp"
#include "WindowChecks/NamingCheck.hpp"
#include "WindowChecks/SidebarFlipProbe.hpp"
#include "WindowChecks/SidebarRender.hpp"

namespace orlen {

MainWindowHooks::MainWindowHooks(Parts parts) : p_(std::move(parts)) {}

std::optional<Channel> MainWindowHooks::channel(const std::string& id) const {
    return ChannelCatalog::channel(id, p_.defaults);
}

MainWindowHooksVerify::Catalogue MainWindowHooks::catalogue() const {
    MainWindowHooksVerify::Catalogue c;
    // Captures `this`, so the catalogue must not outlive the hooks. Each query looks the id up
    // anew.
    c.known = [this](const std::string& id) { return channel(id).has_value(); };
    for (const auto& ch : ChannelCatalog::builtin()) c.all.push_back(ch.id);
    for (const auto& ch : CustomChannels::all(p_.defaults)) c.all.push_back(ch.id), c.sites.push_back(ch.id);
    return c;
}

std::string MainWindowHooks::rememberedText(const Defaults& defaults) {
    auto value = ChannelModelSettings::signedInRemembered.value(defaults);
    std::string text;
    if (value && value->is_object()) {
        for (const auto& [id, flag] : value->items()) {
            // One value that is not a Boolean discards the whole text: {"a": true, "b": 1} gives
            // [:], not a partial list.
            if (!flag.is_boolean()) return "[:]";
            text += (text.empty() ? "" : ", ") + ("\"" + id + "\": ") + (flag.get<bool>() ? "true" : "false");
        }
    }
    return text.empty() ? "[:]" : "[" + text + "]";
}

void MainWindowHooks::scheduleVerificationHooks(RootView& root) {
    schedule(root, [&root] { root.openAttention(); });
}

void MainWindowHooks::schedule(Gtk::Widget& shown, std::function<void()> openAttention) {
    auto entries = MainWindowHooksVerify::schedule(p_.environment, catalogue());
    // Counting before use makes the first dispatch 1, which keeps 0 for entries that no dispatch
    // has numbered.
    const unsigned dispatch = ++dispatches_;
    for (auto& e : entries) e.dispatch = dispatch;
    // The rows whose members another subsystem brings, said once per dispatch.
    if (!p_.pageChecks) {
        // A row can have several entries, such as the two of row 11, so the set lets its message
        // through once.
        std::set<int> told;
        for (const auto& e : entries)
            if (const char* variable = MainWindowHooksVerify::memberVariable(e.row); variable && told.insert(e.row).second)
                p_.frame.notBuilt(variable);
    }
    // A step due after the content went does nothing.
    auto alive = std::make_shared<bool>(true);
    // The flag is new for each dispatch and shared by its timers, so the end of one content leaves
    // steps scheduled for another running.
    shown.signal_destroy().connect([alive] { *alive = false; });
    for (const auto& entry : entries) {
        if (!entry.at) {
            // Runs before schedule() returns, so warmRemove clears the old open-times report
            // before the timed warmReport appends to it.
            perform(entry, openAttention);
            continue;
        }
        p_.frame.after(*entry.at, [this, entry, openAttention, alive] {
            if (*alive) perform(entry, openAttention);
        });
    }
}

void MainWindowHooks::perform(const MainWindowHooksVerify::Entry& e, const std::function<void()>& openAttention) {
    using S = MainWindowHooksVerify::Step;
    switch (e.step) {
        case S::fullScreen: p_.fullScreen.run(e.value); return;
        case S::windowReport: p_.fullScreen.windowReport(); return;
        case S::sidebarHooks:
            p_.sidebarRender.startIfAsked();
            p_.flip.startIfAsked(p_.rail);
            return;
        case S::openSettings: p_.host.openSettings(); return;
        case S::namingCheck: p_.naming.run(); return;
        case S::room:
            p_.channels.showingChannels = e.value != "library";
            p_.channels.home();
            return;
        case S::openChannel:
            // The id is looked up again when the step is due, since the channel may have left the
            // defaults after scheduling; then nothing opens.
            if (auto c = channel(e.value)) p_.channels.open(*c);
            return;
        case S::nextChannel: p_.host.nextChannel(); return;
        case S::channelsHome:
            p_.channels.showingChannels = true;
            p_.channels.home();
            return;
        case S::presenceReport:
            p_.frame.writeReport(presenceTopic, "state=done\nremembered=" + rememberedText(p_.defaults) + "\n");
            return;
        case S::warmRemove: p_.frame.removeReport(openTimesTopic); return;
        case S::warmReset:
            p_.channels.home();
            // Empties the pool between the opens at 2 s and 60 s, so that the second does not meet
            // entries left from the first.
            p_.pool.entries.clear();
            ChannelUsage::record(e.value, p_.frame.time().wall(), p_.defaults);
            p_.pool.scheduleWarm(1);
            return;
        case S::warmReport:
            p_.frame.appendReport(openTimesTopic, "pool=" + p_.pool.summary() + "\nstate=done\n", false);
            return;
        case S::folderPicker: p_.host.showFolderPicker(); return;
        case S::history: p_.channels.showHistory(); return;
        case S::attention: openAttention(); return;
        case S::channelOpenStep:
        case S::keySpace:
        case S::findWatch:
        case S::channelLaunching:
        case S::channelSnapshot:
        case S::playPresser:
        case S::playScript:
        case S::libraryPlayback:
            // Library playback has an empty value and so passes no channel; without page checks
            // the step does nothing.
            if (p_.pageChecks) p_.pageChecks->run(e, e.value.empty() ? std::nullopt : channel(e.value));
            return;
    }
}

}  // namespace orlen
