#pragma once
// The one-shot return listener of the loopback sign-in: bound to 127.0.0.1 on
// a port the system picks, it waits for one browser request to
// "http://127.0.0.1:<port>/marivone-auth" carrying this sign-in's state and a
// code (or the service's error), hands the code to its owner, answers the tab
// with a small page and ends. HTTP is handled only as far as that request
// needs: no body is read, no connection is kept alive.
//
// Owner's contract: exactly one of these happens once per server, on the
// thread that ended it: `onCode` (a return with a code while open);
// `answer(none, sentence)` (the service's error, the listener failing after
// the address was reported, or an end the owner claims and reports itself);
// `answer(none, none)` (lifetime over, replaced by a newer server,
// retireCurrent()); or nothing when the owner claims the end itself.
//
// Threads: every listener, connection and timer handler runs on the server's
// strand ("marivone.loopback-return"); `listener_`, `connections_`, `held_`,
// `host_` and `reported_` are touched only there. `done_` only under
// `doneLock_`; the current server only under the static lock, which is taken
// before `doneLock_` whenever both are needed. start(), retireCurrent(),
// close() and the owner's checks: any thread.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marivone {

class MarivoneLoopbackReturn final : public std::enable_shared_from_this<MarivoneLoopbackReturn> {
public:
    static constexpr const char* returnPath = "/marivone-auth";
    static constexpr const char* boundAddress = "127.0.0.1";
    static constexpr const char* stoppedListeningLine =
        "The sign-in stopped listening. Choose Continue with Marivone again.";
    static constexpr std::size_t maxConnections = 16;
    static constexpr std::size_t maxReceive = 16384;
    static constexpr double connectionLimit = 10;

    enum class Page { signedIn, didNotFinish, notThisSignIn };
    // The verdict on one request head.
    struct Request {
        enum class Kind { code, hubError, wrongState, notForUs };
        Kind kind = Kind::notForUs;
        // The code, or the service's error sentence.
        std::string text;
        bool operator==(const Request&) const = default;
    };

    // The reply takes true when the sign-in succeeded; callable from any thread.
    using Reply = std::function<void(bool ok)>;
    using OnCode = std::function<void(std::string code, Reply reply)>;
    using Answer = std::function<void(std::optional<std::string>, std::optional<std::string>)>;
    using Ready = std::function<void(std::optional<std::string> address)>;

    // Which server is current: at most one per slot, and the program keeps
    // one slot (the account kit's). Outlives every server made over it.
    class Current {
    public:
        Current() = default;
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;
        // Ends the current server, if any, as if its time had run out.
        void retireCurrent();

    private:
        friend class MarivoneLoopbackReturn;
        std::mutex lock_;
        std::shared_ptr<MarivoneLoopbackReturn> current_;  // under lock_
        // Servers that took a code and still owe the tab its page: nobody
        // else need hold them meanwhile. Under lock_.
        std::vector<std::shared_ptr<MarivoneLoopbackReturn>> answering_;
    };

    // Nothing starts yet. `executor` runs the strand's work (a context with
    // a thread of its own, or the program's network context).
    static std::shared_ptr<MarivoneLoopbackReturn> make(Current& current, boost::asio::any_io_executor executor,
                                                        std::string state,
                                                        std::string appName, double lifetime, OnCode onCode,
                                                        Answer answer);
    ~MarivoneLoopbackReturn();
    MarivoneLoopbackReturn(const MarivoneLoopbackReturn&) = delete;
    MarivoneLoopbackReturn& operator=(const MarivoneLoopbackReturn&) = delete;

    // Makes this server current (ending an earlier current one with
    // answer(none, none) first) and starts listening; `ready` is called once,
    // on the strand, with the return address or with none.
    void start(Ready ready);
    // Pure rules.
    static Request verdict(std::string_view requestHead, std::string_view expectedState,
                           std::string_view requestHost);
    static std::string page(Page page, std::string_view appName);
    // The complete answer: head and body.
    static std::string response(int status, std::string_view body);

    // For the owner. Whether this server is current and not done (the
    // static lock, then doneLock).
    bool currentAndOpen() const;
    bool isCurrent() const;
    bool isDone() const;
    // Sets done when it was not; answers whether this call set it.
    bool claimEnd();
    // No longer current; the listener and every connection but the held one
    // cancelled. Touches neither done nor the owner's handlers.
    void close();

    const std::string& state() const { return state_; }
    const std::string& appName() const { return appName_; }
    double lifetime() const { return lifetime_; }

private:
    struct Connection;
    MarivoneLoopbackReturn(Current& current, boost::asio::any_io_executor executor, std::string state, std::string appName,
                           double lifetime, OnCode onCode, Answer answer);

    void setUp(Ready ready);
    void accept();
    // Accepts again shortly, after a passing shortage.
    void acceptLater();
    void serve(boost::asio::ip::tcp::socket socket);
    void read(const std::shared_ptr<Connection>& connection);
    void respond(const std::shared_ptr<Connection>& connection, const std::string& head);
    void send(const std::shared_ptr<Connection>& connection, int status, std::string body);
    void cancel(const std::shared_ptr<Connection>& connection);
    // Claims the end; when claimed, closes and calls answer(none, sentence).
    void endWith(std::optional<std::string> sentence);

    Current& slot_;
    const std::string state_;
    const std::string appName_;
    const double lifetime_;
    OnCode onCode_;
    Answer answer_;
    boost::asio::strand<boost::asio::any_io_executor> strand_;
    mutable std::mutex doneLock_;
    bool done_ = false;  // under doneLock_
    // On the strand.
    std::optional<boost::asio::ip::tcp::acceptor> listener_;
    std::map<std::uint64_t, std::shared_ptr<Connection>> connections_;
    std::optional<std::uint64_t> held_;
    std::uint64_t nextConnection_ = 0;
    std::string host_;
    bool reported_ = false;
    boost::asio::steady_timer lifetimeTimer_;
};

}  // namespace marivone
