#pragma once
// This machine's end of the relay for one paired phone: a TLS web socket
// (Boost.Beast) to base + "/r/<room>/mac" presenting the room's proof. Sealed
// requests that arrive on it are opened with the pairing's key, limited to the
// two control routes, handed to the owner's dispatch and answered sealed to
// the very request. The link keeps itself up: a "ping" every 25 s, and after a
// drop a back-off of min(2^min(attempt, 6), 60) s before the next connect.
//
// Threads: all links share one RelayIO thread; each link's timers and each
// socket's reads and writes run on a strand of their own. start, stop,
// reconnectNow and isConnected may be called from any thread. Log lines go to
// ControlLog::note.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Core/Bytes.hpp"
#include "MediaControl/RelayRecords.hpp"

namespace orlen {

// The one I/O thread of every relay link, and the TLS settings they share:
// peers are verified against the system's authorities plus an optional extra
// CA file (PEM), by host name or IP address. Every link made on it must be
// gone (stopped and released) before it is destroyed.
class RelayIO {
public:
    explicit RelayIO(std::optional<std::filesystem::path> extraCAFile = std::nullopt);
    ~RelayIO();
    RelayIO(const RelayIO&) = delete;
    RelayIO& operator=(const RelayIO&) = delete;

    struct State;
    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

class RelayLink : public std::enable_shared_from_this<RelayLink> {
public:
    using Headers = std::map<std::string, std::string>;
    struct Answer {
        int status = 0;
        std::string body;
    };
    // Must be callable from any thread, several calls at once; `done` is
    // called once, from any thread.
    using Dispatch = std::function<void(const std::string& method, const std::string& path, const Headers& headers,
                                        const std::string& body, std::function<void(Answer)> done)>;

    struct Timing {
        // Multiplies the keep-alive interval and the back-off delays.
        double scale = 1.0;
        // Steady seconds, for the once-a-second limit of refusal lines.
        std::function<double()> now;
    };

    static constexpr std::size_t maxMessageBytes = 32768;
    static constexpr int maxInFlight = 8;
    static constexpr double keepAliveSeconds = 25;

    static std::shared_ptr<RelayLink> make(RelayIO& io, std::string base, std::string deviceId, Bytes key,
                                           Dispatch dispatch, Timing timing);
    static std::shared_ptr<RelayLink> make(RelayIO& io, std::string base, std::string deviceId, Bytes key,
                                           Dispatch dispatch) {
        return make(io, std::move(base), std::move(deviceId), std::move(key), std::move(dispatch), Timing{1.0, {}});
    }
    ~RelayLink();

    void start();
    void stop();
    void reconnectNow();
    bool isConnected() const;

    const std::string& deviceId() const { return deviceId_; }
    const std::string& room() const { return room_; }

    // min(2^min(attempt, 6), 60) seconds.
    static int backoffSeconds(int attempt);

    struct Socket;

private:
    RelayLink(RelayIO& io, std::string base, std::string deviceId, Bytes key, Dispatch dispatch, Timing timing);

    void connect();
    void opened(const std::shared_ptr<Socket>& socket);
    void readLoop(std::shared_ptr<Socket> socket, std::uint64_t generation);
    void armKeepAlive(std::shared_ptr<Socket> socket, std::uint64_t generation);
    void drop(std::uint64_t generation, const std::string& reason);
    void handleText(const std::string& text, const std::shared_ptr<Socket>& socket);
    void run(RelayRequest request, Bytes sealed, std::string id, std::shared_ptr<Socket> socket);
    void noteRefusal(const std::string& line);
    bool current(std::uint64_t generation) const;
    std::string dev8() const { return deviceId_.substr(0, 8); }

    struct Strand;
    RelayIO& io_;
    std::unique_ptr<Strand> strand_;
    const std::string deviceId_;
    const Bytes key_;
    const std::string room_;
    const std::string proof_;
    const std::string base_;
    const Dispatch dispatch_;
    const Timing timing_;

    mutable std::mutex lock_;
    std::shared_ptr<Socket> task_;
    bool stopped_ = false;
    int attempt_ = 0;
    std::uint64_t generation_ = 0;
    bool connected_ = false;
    double lastRefusalLog_ = -1e18;
    int suppressed_ = 0;
    int inFlight_ = 0;
};

}  // namespace orlen
