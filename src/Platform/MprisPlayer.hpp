#pragma once
// A client of another program's MPRIS 2 player on the session bus (GDBus):
// whether its bus name has an owner, a reading of its Player properties as
// four lines (lower-cased PlaybackStatus, xesam:title, the xesam:artist list
// joined by ", ", round(Volume x 100) or an empty line without Volume), the
// PlayPause, Next and Previous methods and the Volume property. Every call
// answers once on the main loop; a call that takes longer than the limit
// fails. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/SystemBus.hpp"

namespace orlen {

class MprisPlayer {
public:
    enum class Outcome { ok, denied, failed };
    struct Reading {
        Outcome outcome = Outcome::failed;
        std::optional<std::string> reply;  // the four lines, when ok
    };

    // `busAddress` empty: the session bus. `limit`: seconds one call may take.
    MprisPlayer(std::string busName, std::string busAddress = {}, double limit = 3);
    ~MprisPlayer();
    MprisPlayer(const MprisPlayer&) = delete;
    MprisPlayer& operator=(const MprisPlayer&) = delete;

    const std::string& busName() const { return busName_; }
    void running(std::function<void(bool)> done);
    void read(std::function<void(Reading)> done);
    // "PlayPause", "Next" or "Previous".
    void call(const std::string& method, std::function<void(Outcome)> done);
    // `volume` from 0 to 1.
    void setVolume(double volume, std::function<void(Outcome)> done);

    // The four lines from a Player property dictionary (a{sv}).
    static std::string fourLines(GVariant* properties);

private:
    GDBusConnection* connection();
    int limitMs() const;

    std::string busName_;
    std::string busAddress_;
    double limit_;
    bus::GPtr<GDBusConnection> connection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
