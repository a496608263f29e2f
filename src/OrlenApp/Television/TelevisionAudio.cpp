/*
 * Moves the default sound output to the one chosen for a screen and later moves it back. follow()
 * lists the outputs, lets the choice rules pick one, switches to it and records the pair of uids
 * both in memory and in the preferences. giveBack() consumes that pair and asks the same rules
 * whether the old output should return. The constructor reloads a stored pair, so a switch from an
 * earlier run can be undone through restoreAfterCrash().
 */
#include "OrlenApp/Television/TelevisionAudio.hpp"

#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "OrlenApp/Television/AudioOutputs.hpp"
#include "OrlenApp/Television/TelevisionSettings.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

namespace {

using Choice = TelevisionAudioChoice;

// Translates the platform's device kinds into the choice rules' own transports. A value outside
// the listed kinds falls through to other.
Choice::Transport transportOf(AudioOutputs::Kind kind) {
    switch (kind) {
    case AudioOutputs::Kind::hdmi: return Choice::Transport::hdmi;
    case AudioOutputs::Kind::displayPort: return Choice::Transport::displayPort;
    case AudioOutputs::Kind::builtIn: return Choice::Transport::builtIn;
    case AudioOutputs::Kind::bluetooth: return Choice::Transport::bluetooth;
    case AudioOutputs::Kind::airPlay: return Choice::Transport::airPlay;
    case AudioOutputs::Kind::virtualDevice: return Choice::Transport::virtualDevice;
    case AudioOutputs::Kind::other: return Choice::Transport::other;
    }
    return Choice::Transport::other;
}

// The result points into the list, so it is valid only while that list lives unchanged.
const Choice::Output* withUid(const std::vector<Choice::Output>& list, const std::string& uid) {
    for (const auto& o : list)
        if (o.uid == uid) return &o;
    return nullptr;
}

std::string nameOr(const std::vector<Choice::Output>& list, const std::string& uid) {
    const Choice::Output* o = withUid(list, uid);
    return o ? o->name : uid;
}

}  // namespace

// The pair is taken only when both entries are strings; otherwise both members stay empty and
// there is nothing to give back.
TelevisionAudio::TelevisionAudio(Options options) : options_(std::move(options)) {
    // A switch the last run did not give back.
    if (auto stored = TelevisionSettings::soundSwitch.stored(options_.defaults)) {
        auto to = stored->find("switchedTo");
        auto from = stored->find("previous");
        if (to != stored->end() && to->is_string() && from != stored->end() && from->is_string()) {
            switchedTo_ = to->get<std::string>();
            previous_ = from->get<std::string>();
        }
    }
}

void TelevisionAudio::line(const std::string& text) const {
    if (options_.log) options_.log("ORLEN_TV_SOUND: " + text);
}

bool TelevisionAudio::follows() const { return ChannelKeysSettings::tvSoundFollows.read(options_.defaults); }

// Sets read to false when the devices could not be listed, which an empty result alone would not
// tell apart from having no outputs.
std::vector<Choice::Output> TelevisionAudio::outputs(bool& read) {
    std::vector<Choice::Output> out;
    auto devices = options_.outputs.list();
    read = devices.has_value();
    if (!devices) return out;
    for (const auto& d : *devices) out.push_back({d.uid, d.name, transportOf(d.kind)});
    return out;
}

// Both members must be set before this call, since they are dereferenced unchecked.
void TelevisionAudio::remember() {
    TelevisionSettings::soundSwitch.write(options_.defaults,
                                          nlohmann::json{{"switchedTo", *switchedTo_}, {"previous", *previous_}});
}

void TelevisionAudio::forget() {
    switchedTo_.reset();
    previous_.reset();
    TelevisionSettings::soundSwitch.remove(options_.defaults);
}

// The setting stops new moves only: giveBack() does not consult it, so a switch already made is
// still undone after the setting is turned off.
void TelevisionAudio::follow(const std::string& screenName) {
    if (!follows()) {
        line("sound left alone (setting is off)");
        return;
    }
    bool read = false;
    auto list = outputs(read);
    if (!read) {
        // No sound server answers: nothing can be read or moved.
        line("could not read the current output");
        return;
    }
    auto picked = Choice::choose(list, screenName);
    if (!picked || !withUid(list, picked->uid)) {
        std::string names;
        for (const auto& o : list) names += (names.empty() ? "" : ", ") + o.name;
        line("no cable sound output for " + screenName + "; sound stays where it is (" + names + ")");
        return;
    }
    auto current = options_.outputs.defaultUid();
    if (!current) {
        line("could not read the current output");
        return;
    }
    // Nothing is recorded here, so without an earlier switch giveBack() later leaves the sound
    // where it is.
    if (*current == picked->uid) {
        line("sound already on " + picked->name);
        return;
    }
    if (!options_.outputs.setDefault(picked->uid)) {
        line("could not move sound to " + picked->name);
        return;
    }
    // Recorded only after the move succeeded. Going from output A to B stores previous A and
    // switchedTo B, and a refused move leaves any earlier pair untouched.
    previous_ = *current;
    switchedTo_ = picked->uid;
    remember();
    line("sound moved to " + picked->name + " from " + nameOr(list, *current));
}

void TelevisionAudio::giveBack() {
    if (!switchedTo_ || !previous_) return;
    // Copied first because forget() empties both members.
    const std::string to = *switchedTo_;
    const std::string from = *previous_;
    // Cleared before any of the returns below, so one switch is given back at most once.
    forget();
    bool read = false;
    auto list = outputs(read);
    auto current = options_.outputs.defaultUid();
    if (!current) return;
    auto back = Choice::restore(*current, to, from, list);
    // The old output must also be in the current list. If the list could not be read it is empty,
    // and the sound stays put.
    if (back && withUid(list, *back)) {
        if (options_.outputs.setDefault(*back)) line("sound given back to " + nameOr(list, *back));
        else line("could not give the sound back");
        return;
    }
    line("sound left on " + nameOr(list, *current) + " (changed by hand, or the old output is gone)");
}

// Acts on any recorded switch, including one made in this run, so it belongs before the first
// follow().
void TelevisionAudio::restoreAfterCrash() {
    if (!switchedTo_) return;
    giveBack();
}

// Empty both when the default cannot be read and when its uid is not among the listed outputs.
std::optional<std::string> TelevisionAudio::currentOutputName() {
    auto current = options_.outputs.defaultUid();
    if (!current) return std::nullopt;
    bool read = false;
    auto list = outputs(read);
    const Choice::Output* o = withUid(list, *current);
    if (!o) return std::nullopt;
    return o->name;
}

void TelevisionAudio::probe(const std::vector<std::string>& screens) {
    bool read = false;
    auto list = outputs(read);
    std::string report = "outputs=";
    bool first = true;
    for (const auto& o : list) {
        report += (first ? "" : ", ") + o.name + "[" + Choice::name(o.transport) + "]";
        first = false;
    }
    report += "\ndefault=" + currentOutputName().value_or("?") + "\n";
    for (const auto& screen : screens) {
        // Applies the same choice as follow() without moving the sound, and regardless of the
        // setting.
        auto picked = Choice::choose(list, screen);
        report += "screen " + screen + " -> " + (picked ? picked->name : std::string("leave sound alone")) + "\n";
    }
    report += "state=done\n";
    // A failed write is ignored: the probe is a diagnostic.
    (void)AtomicFile::write(options_.probeFolder / "orlen-tvsound.txt", report, 0600);
}

}  // namespace orlen
