/*
 * Searches for speaker rooms, sends the library player's current item to one of them and stops
 * playback again. A search or a play command ends in a callback that may arrive after this object
 * is gone, so each callback holds a copy of the shared alive flag, which the destructor clears.
 * send() remembers its room, and that decides whom stopAll() addresses.
 */
#include "Mesh/SonosRooms.hpp"

#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {
namespace {

void sonosLine(const std::string& text) { Log::tagged("ORLEN_SONOS ", text); }

}  // namespace

SonosRooms::SonosRooms(Setup setup) : setup_(std::move(setup)) {}

SonosRooms::~SonosRooms() { *alive_ = false; }

void SonosRooms::refresh() {
    if (!setup_.localNetwork()) {
        // No search starts here, yet searched turns true: waitingForLocalNetwork is what tells
        // this state from a search that found no rooms. The rooms found earlier stay.
        waitingForLocalNetwork = true;
        searched = true;
        return;
    }
    waitingForLocalNetwork = false;
    searched = false;
    setup_.sonos.rooms(setup_.searchTimeout, [this, alive = alive_](std::vector<Room> found) {
        std::string names;
        for (const Room& room : found) names += (names.empty() ? "" : ", ") + room.name;
        // Members are written only while the object lives; the log line below needs none and is
        // written either way.
        if (*alive) {
            rooms = std::move(found);
            searched = true;
        }
        sonosLine("rooms: " + names);
    });
}

void SonosRooms::send(const Room& room) {
    std::optional<Item> item = setup_.playing();
    if (!item) {
        sonosLine("nothing playing in the library to send");
        setup_.notice("Nothing is playing yet", "Start a track or a film in the Library first, then choose " +
                                                    room.name +
                                                    " again. This menu sends whatever is playing here to the speaker.");
        return;
    }
    const std::string url = setup_.speakerURL(item->streamURL);
    std::optional<std::string> reachable = setup_.reachable(url);
    if (!reachable) {
        sonosLine(url + " is not reachable by a speaker");
        setup_.notice(room.name + " cannot reach this computer",
                      "This computer has no address on the local network right now, so the speaker has nowhere to "
                      "fetch from. Check the Wi-Fi or Ethernet connection and try again.");
        return;
    }
    // Set before the outcome is known, so stopAll() also reaches a room whose play command is
    // still under way or has failed.
    lastSent_ = room;
    setup_.sonos.play(*reachable, room, item->title, [this, alive = alive_, room](bool ok) {
        sonosLine("play on " + room.name + " -> " + (ok ? "ok" : "FAILED"));
        if (ok) return;
        // The flag is checked inside the posted step, just before setup_ is used, because the
        // object can go between the post and its turn.
        MainQueue::post([this, alive, name = room.name] {
            if (!*alive) return;
            setup_.notice(name + " did not start",
                          "The speaker refused the track. It may be grouped with another room, playing from a "
                          "different app, or off the network. Open the Sonos app, make sure " +
                              name + " is idle, and try again.");
        });
    });
}

void SonosRooms::stopAll() {
    // The room is not forgotten after a stop, so later calls address it again. Every room found is
    // stopped only when nothing was sent yet.
    if (lastSent_) {
        setup_.sonos.stop(*lastSent_);
        return;
    }
    for (const Room& room : rooms.get()) setup_.sonos.stop(room);
}

}  // namespace orlen
