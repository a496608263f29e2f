/*
 * Keeps a list of controllable devices (Sonos rooms, Spotify and Apple TVs) and runs commands on
 * them. Asking for the list returns the last snapshot at once and starts a refresh in the
 * background when it is old; a command is checked against that snapshot, sent, and followed by
 * another refresh. The work is done in coroutines that share members without a lock, so they rely
 * on running on one thread. Each holds its own copy of the alive flag and tests it after a wait
 * before touching the hub again.
 */
#include "RoomDevices/DeviceHub.hpp"

#include <algorithm>

#include "ChannelKeys/DeviceRemotePolicy.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Log.hpp"
#include "Platform/MprisPlayer.hpp"

namespace orlen {
namespace {

using Policy = DeviceRemotePolicy;

// Whatever is not one of the two named actions becomes "Previous", so the caller has to deal with
// "volume" first.
const char* mprisMethod(const std::string& action) {
    if (action == "playPause") return "PlayPause";
    if (action == "next") return "Next";
    return "Previous";
}

}  // namespace

struct DeviceHub::RoomReads {
    std::optional<std::string> transport;
    std::optional<long long> volume;
    std::optional<std::string> position;
    // Has to equal the number of reads readRoom starts: with more the task would never resume,
    // with fewer it would resume too early.
    int left = 3;
};

DeviceHub::DeviceHub(Setup setup, Config config) : setup_(std::move(setup)), config_(config) {}

DeviceHub::~DeviceHub() { *alive_ = false; }

const std::string& DeviceHub::spotifyId() {
    static const std::string id = Policy::mintId("spotify", "spotify");
    return id;
}

double DeviceHub::now() const { return setup_.clock->monotonic(); }

// Does not wait for the refresh it starts, so the result is empty until a first refresh has
// finished.
std::optional<std::vector<ControlDeviceState>> DeviceHub::current() {
    startBrowse();
    if (!readAt_ || now() - *readAt_ > config_.readEvery) refresh(false).start();
    return snapshot_;
}

void DeviceHub::startBrowse() {
    // While local network use is not allowed the flag stays unset, so each later call asks again.
    if (browsing_ || !setup_.localNetwork()) return;
    browsing_ = true;
    if (!setup_.browse) {
        Log::line("device hub: no browse for Apple TVs on this computer; none are listed");
        return;
    }
    setup_.browse->start([alive = alive_, this](std::vector<ServiceBrowse::Found> found) {
        // Only the map changes here; the devices reach callers when the next refresh builds its
        // snapshot.
        if (*alive) appleTVs_ = appleTVs(found);
    });
}

std::map<std::string, std::string> DeviceHub::appleTVs(const std::vector<ServiceBrowse::Found>& found) {
    std::map<std::string, std::string> map;
    // Entries with the same name get the same id and collapse into one, such as a device
    // advertised over both IPv4 and IPv6.
    for (const auto& service : found)
        if (Policy::isAppleTV(service.model)) map[Policy::mintId("appleTV", service.name)] = service.name;
    return map;
}

MainTask<Unit> DeviceHub::refresh(bool force) {
    // A second caller returns at once and does not wait for the refresh under way.
    if (refreshing_) co_return Unit{};
    refreshing_ = true;
    // Copied into the coroutine's frame, since `alive_` itself cannot be read once the hub is
    // gone.
    std::shared_ptr<bool> alive = alive_;

    const bool stale = !roomsAt_ || now() - *roomsAt_ > config_.discoverEvery;
    // With no rooms known, every refresh searches again, whatever the age of the last search.
    if (setup_.localNetwork() && (force || rooms_.empty() || stale)) {
        auto searching = awaitCallback<std::vector<SonosControl::Room>>(
            [this](auto resume) { setup_.sonos.rooms(config_.discoveryTimeout, resume); });
        std::vector<SonosControl::Room> found = co_await searching;
        if (!*alive) co_return Unit{};
        // A search that finds nothing keeps the rooms known before, so one missed answer does not
        // empty the list. The time below is still renewed, which puts off the next search.
        if (!found.empty()) {
            std::map<std::string, SonosControl::Room> fresh;
            for (auto& room : found) fresh.emplace(Policy::mintId("sonos", room.name), room);
            rooms_ = std::move(fresh);
        }
        roomsAt_ = now();
    }

    // The map is ordered by id, so it is copied out to be sorted by name. The id order decides
    // between equal names.
    std::vector<std::pair<std::string, SonosControl::Room>> order(rooms_.begin(), rooms_.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second.name < b.second.name; });
    std::vector<ControlDeviceState> list;
    // Rooms are read one after another, so a silent one delays all that follow; only the three
    // reads within a room overlap.
    for (const auto& [id, room] : order) {
        auto reading = readRoom(id, room);
        ControlDeviceState entry = co_await reading;
        if (!*alive) co_return Unit{};
        list.push_back(std::move(entry));
    }
    auto reading = readSpotify();
    ControlDeviceState spotify = co_await reading;
    if (!*alive) co_return Unit{};
    list.push_back(std::move(spotify));

    std::vector<std::pair<std::string, std::string>> tvs(appleTVs_.begin(), appleTVs_.end());
    std::stable_sort(tvs.begin(), tvs.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [id, name] : tvs) {
        ControlDeviceState tv;
        tv.id = id;
        tv.kind = "appleTV";
        tv.name = name;
        // Apple TVs are not contacted: each one found is listed with this fixed status.
        tv.status = "notPaired";
        tv.actions = Policy::actions("appleTV", "notPaired", false);
        tv.note = std::string(Policy::appleTVNote);
        list.push_back(std::move(tv));
    }

    // Replaced in one step after the last wait, so callers see the old list until the new one is
    // complete. Its age counts from here, not from the start of the refresh.
    snapshot_ = std::move(list);
    readAt_ = now();
    refreshing_ = false;
    co_return Unit{};
}

// Takes its arguments by value because a coroutine can outlive the references its caller passed.
MainTask<ControlDeviceState> DeviceHub::readRoom(std::string id, SonosControl::Room room) {
    auto reads = std::make_shared<RoomReads>();
    auto reading = awaitCallback<Unit>([this, room, reads](auto resume) {
        // Called by each answer in whatever order they come; the count goes 3, 2, 1, 0 and the
        // last one resumes the task. The shared reads keep the results alive until then.
        auto one = [reads, resume] {
            if (--reads->left == 0) resume(Unit{});
        };
        setup_.sonos.transportState(room, [reads, one](std::optional<std::string> t) {
            reads->transport = std::move(t);
            one();
        });
        setup_.sonos.volume(room, [reads, one](std::optional<long long> v) {
            reads->volume = v;
            one();
        });
        setup_.sonos.positionInfo(room, [reads, one](std::optional<std::string> p) {
            reads->position = std::move(p);
            one();
        });
    });
    co_await reading;
    ControlDeviceState entry;
    entry.id = id;
    entry.kind = "sonos";
    entry.name = room.name;
    entry.status = Policy::sonosStatus(reads->transport);
    Policy::Track track = Policy::sonosTrack(reads->position);
    entry.title = track.title;
    entry.artist = track.artist;
    if (reads->volume) entry.volume = *reads->volume;
    // Whether the volume could be read is passed on, so the actions offered can depend on it.
    entry.actions = Policy::actions("sonos", entry.status, reads->volume.has_value());
    if (entry.status == "unreachable") entry.note = room.name + " did not answer on the network";
    co_return entry;
}

MainTask<bool> DeviceHub::spotifyRunning() {
    auto asking = awaitCallback<bool>([this](auto resume) { setup_.spotify.running(resume); });
    co_return co_await asking;
}

MainTask<ControlDeviceState> DeviceHub::readSpotify() {
    auto asking = spotifyRunning();
    const bool running = co_await asking;
    std::optional<std::string> reply;
    std::optional<int> error;
    // A player that is not running is not read, which leaves both reply and error empty for the
    // policy.
    if (running) {
        auto reading = awaitCallback<MprisPlayer::Reading>([this](auto resume) { setup_.spotify.read(resume); });
        MprisPlayer::Reading read = co_await reading;
        reply = read.reply;
        if (read.outcome == MprisPlayer::Outcome::denied) error = Policy::automationDenied;
        else if (read.outcome == MprisPlayer::Outcome::failed) error = -1;
    }
    Policy::SpotifyReading r = Policy::spotify(running, reply, error);
    ControlDeviceState entry;
    entry.id = spotifyId();
    entry.kind = "spotify";
    entry.name = "Spotify";
    entry.status = r.status;
    entry.title = r.title;
    entry.artist = r.artist;
    if (r.volume) entry.volume = *r.volume;
    entry.actions = Policy::actions("spotify", r.status, r.volume.has_value());
    entry.note = r.note;
    co_return entry;
}

// Waits `before` seconds so the device can take up the command, then refreshes; 0 skips the sleep.
MainTask<Unit> DeviceHub::settleRefresh(double before) {
    std::shared_ptr<bool> alive = alive_;
    if (before > 0) co_await MainTask<>::sleep(before);
    if (!*alive) co_return Unit{};
    // A silent room takes its whole time-out per read; the command has run
    // by now, so its answer does not wait for the slow list.
    auto waiting = awaitCallback<Unit>(
        config_.refreshWait, [this](auto resume) { refresh(false).start(resume); }, Unit{});
    co_await waiting;
    co_return Unit{};
}

std::string DeviceHub::words(const std::string& action, const ControlDeviceState& device,
                             std::optional<std::int64_t> by) {
    // `device` is the entry from before the command, so a status of "playing" gives "paused" as
    // the outcome.
    if (action == "playPause") return (device.status == "playing" ? "paused " : "playing ") + device.name;
    if (action == "next") return "next track on " + device.name;
    if (action == "previous") return "previous track on " + device.name;
    return device.name + " volume " + (by && *by >= 1 ? "up" : "down");
}

MainTask<std::string> DeviceHub::perform(std::string target, std::string action, std::optional<std::int64_t> by) {
    std::shared_ptr<bool> alive = alive_;
    // A command may come before anyone has asked for the list, so the first one is read here.
    if (!snapshot_) {
        auto first = refresh(false);
        co_await first;
        if (!*alive) co_return std::string();
    }
    // A copy, because a refresh may replace the snapshot during the waits below.
    const std::vector<ControlDeviceState> list = snapshot_.value_or(std::vector<ControlDeviceState>{});
    Policy::Registry registry;
    for (const auto& entry : list) registry.emplace(entry.id, entry.actions);
    Policy::Admission admission = Policy::admit(target, action, registry);
    if (!admission.run) co_return admission.sentence;
    // Dereferenced without a check: this needs admission to refuse ids missing from the registry,
    // which was built from this same list.
    const ControlDeviceState device =
        *std::find_if(list.begin(), list.end(), [&](const ControlDeviceState& e) { return e.id == target; });
    // Steps from the volume in the snapshot, not from a fresh read; a missing volume or step
    // counts as 0.
    const int stepped = Policy::steppedVolume(device.volume.value_or(0), by.value_or(0), 20);

    std::string reply;
    if (device.kind == "sonos") {
        // A refresh replaces the rooms before it publishes its snapshot, so a device still listed
        // may already be gone here.
        auto found = rooms_.find(target);
        if (found == rooms_.end()) co_return device.name + " is not on this computer's list any more";
        // Copied out, since the iterator would not survive a refresh that replaces the map during
        // the call.
        const SonosControl::Room room = found->second;
        auto calling = awaitCallback<bool>([&, room](auto resume) {
            if (action == "playPause" && device.status == "playing") setup_.sonos.pause(room, resume);
            else if (action == "playPause") setup_.sonos.resume(room, resume);
            else if (action == "next") setup_.sonos.skip(room, true, resume);
            else if (action == "previous") setup_.sonos.skip(room, false, resume);
            else setup_.sonos.setVolume(room, stepped, resume);
        });
        const bool ok = co_await calling;
        if (!*alive) co_return std::string();
        reply = ok ? words(action, device, by) : device.name + " refused " + action + "; its source may not support it";
    } else {
        // Runs for every kind other than "sonos", so admission has to turn away commands to an
        // Apple TV. Running is asked afresh, as the snapshot may be out of date.
        auto asking = spotifyRunning();
        const bool running = co_await asking;
        if (!*alive) co_return std::string();
        if (!running) {
            // No command was sent, so there is nothing to settle; the refresh lets the list catch
            // up with the closed player.
            auto refreshing = settleRefresh(0);
            co_await refreshing;
            co_return std::string("Spotify is not open on this computer");
        }
        auto calling = awaitCallback<MprisPlayer::Outcome>([&](auto resume) {
            // MPRIS counts volume from 0 to 1, so a stepped volume of 45 is sent as 0.45.
            if (action == "volume") setup_.spotify.setVolume(stepped / 100.0, resume);
            else setup_.spotify.call(mprisMethod(action), resume);
        });
        const MprisPlayer::Outcome outcome = co_await calling;
        if (!*alive) co_return std::string();
        if (outcome == MprisPlayer::Outcome::ok) reply = words(action, device, by);
        else if (outcome == MprisPlayer::Outcome::denied) reply = spotifyDenied;
        else reply = "Spotify did not take " + action;
    }
    setup_.log("device " + device.kind + " " + action + ": " + reply);
    // The reply is held back until the refresh ends or its wait runs out, so a caller that lists
    // devices next tends to see the effect. Only the local reply is used afterwards, so the alive
    // flag needs no further test.
    auto refreshing = settleRefresh(config_.settle);
    co_await refreshing;
    co_return reply;
}

}  // namespace orlen
