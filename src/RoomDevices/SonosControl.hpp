#pragma once
// The application's conversation with Sonos speakers on the local network:
// an SSDP search for speakers, the household's zone topology for its rooms,
// and UPnP SOAP calls on the speakers' port to play a URL, pause, resume,
// skip, stop, set and read the volume, and read the transport state and the
// position information.
//
// Every operation that takes a completion calls it exactly once, on the main
// loop, early failures included; an optional completion may be empty. The
// searches and calls run on worker threads of their own (never the main
// loop); a call gone with its control (the destructor ends every one still
// running) calls nothing. Failures are logged with the tag "ORLEN_SONOS ".
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RoomDevices/SonosSoap.hpp"

namespace orlen {

class HttpClient;

class SonosControl {
public:
    struct Config {
        std::string ssdpAddress = "239.255.255.250";
        std::uint16_t ssdpPort = 1900;
        std::uint16_t speakerPort = 1400;
        // Seconds one SOAP call may take.
        double soapLimit = 8;
    };
    using Room = SonosSoap::Room;
    // The largest answer a speaker may give.
    static constexpr std::size_t answerCap = 1u << 20;
    // Responders asked in turn for the topology before `rooms` gives none.
    static constexpr std::size_t topologyAsks = 8;

    SonosControl(Config config, HttpClient& http);
    ~SonosControl();
    SonosControl(const SonosControl&) = delete;
    SonosControl& operator=(const SonosControl&) = delete;


    // One search, and a second when the first found nothing: the responders'
    // addresses, sorted as text.
    void discover(double timeout, std::function<void(std::vector<std::string>)> done);
    // Discovery, then the topology of the responders in sorted order until
    // one gives rooms (at most `topologyAsks` asked).
    void rooms(double timeout, std::function<void(std::vector<Room>)> done);
    void topology(const std::string& ip, std::function<void(std::vector<Room>)> done);

    // SetAVTransportURI with the URL and its DIDL-Lite record, then Play; no
    // Play after a refused first call.
    void play(const std::string& url, const Room& room, const std::string& title,
              std::function<void(bool)> done = {});
    void pause(const Room& room, std::function<void(bool)> done = {});
    void resume(const Room& room, std::function<void(bool)> done = {});
    void skip(const Room& room, bool forward, std::function<void(bool)> done = {});
    void stop(const Room& room, std::function<void(bool)> done = {});
    void setVolume(const Room& room, long long level, std::function<void(bool)> done = {});
    void volume(const Room& room, std::function<void(std::optional<long long>)> done);
    void transportState(const Room& room, std::function<void(std::optional<std::string>)> done);
    // The whole answer of GetPositionInfo.
    void positionInfo(const Room& room, std::function<void(std::optional<std::string>)> done);

    const Config& config() const { return config_; }

private:
    struct Workers;
    // One search (blocking, on a worker).
    std::vector<std::string> sweep(double timeout);
    std::vector<std::string> discoverNow(double timeout);
    std::vector<Room> topologyNow(const std::string& ip);
    // One SOAP call (blocking, on a worker): the answer text, or none with
    // the failure logged.
    std::optional<std::string> soap(const std::string& ip, const SonosSoap::Call& call);
    // Runs `work` on a worker and hands its result to `done` on the main loop.
    template <class T>
    void off(std::function<T()> work, std::function<void(T)> done);
    void flag(const SonosSoap::Call& call, const Room& room, std::function<void(bool)> done);

    Config config_;
    HttpClient& http_;
    std::atomic<bool> abandon_{false};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<Workers> workers_;
};

}  // namespace orlen
