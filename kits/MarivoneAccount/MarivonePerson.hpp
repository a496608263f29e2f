#pragma once
// Whether a sign-in handed to this computer belongs to the person it
// remembers. A person is remembered by a person id (the "cid" claim of their
// account token), an e-mail address, or both; a hand-off brings an account
// token and maybe the address it was made for. The rules: the person id
// decides when one is remembered; otherwise the addresses, and when those
// differ, the handed account's verified addresses (its doorways) as the
// account service lists them ("/api/account?slices=emails"). Also the
// service's own verdict on a hand-off, the fields a hand-off sends about
// the remembered person, and a six-hour hold-off per remembered person
// ("marivone.person.holdoff." plus the remembered key) after an undecided
// answer.
//
// Addresses compare trimmed of white space and lower-cased; person ids
// compare exactly. The doorways request goes only to a base address the kit
// sends tokens to (https, or http to this computer).
//
// The kit offers this to host programs; the application does not call it.
// Pure members: any thread. doorways and samePerson block on the request;
// later() runs one on a worker.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

namespace orlen {
class Defaults;
class HttpClient;
}  // namespace orlen

namespace marivone {

class MarivonePerson {
public:
    enum class Verdict { same, different, unknown };
    using Doorways = std::vector<std::string>;

    static constexpr double holdOffSeconds = 21'600;
    static constexpr double doorwaysLimit = 12;
    static constexpr std::size_t tokenLimit = 8'192;
    static constexpr const char* doorwaysPath = "/api/account?slices=emails";

    explicit MarivonePerson(orlen::HttpClient& http) : http_(http) {}
    // Waits for the checks still under way.
    ~MarivonePerson() { workers_.join(); }
    MarivonePerson(const MarivonePerson&) = delete;
    MarivonePerson& operator=(const MarivonePerson&) = delete;

    static std::string name(Verdict verdict);

    // The claims object of a token of two or three "."-separated segments
    // (the one before the last, base64url); none above 8,192 bytes.
    static std::optional<nlohmann::json> claims(std::string_view token);
    // The "cid" claim when it is 8 to 128 of [A-Za-z0-9_-].
    static std::optional<std::string> cid(std::string_view token);

    static Verdict compare(const std::optional<std::string>& previousCid,
                           const std::optional<std::string>& previousEmail, std::string_view handedToken,
                           const std::optional<std::string>& handedEmail, const std::optional<Doorways>& doorways);
    // The local rules, the hub's verdict, then, only for a differing address
    // with no person id remembered and no deciding hub verdict, one doorways
    // request. Blocks.
    Verdict samePerson(const std::optional<std::string>& previousCid, const std::optional<std::string>& previousEmail,
                       const std::string& handedToken, const std::optional<std::string>& handedEmail,
                       const std::string& hubBase, std::optional<Verdict> hub);
    // The handed account's verified addresses; none without a token, for a
    // base the kit does not send tokens to, or on any failure. Blocks.
    std::optional<Doorways> doorways(std::string hubBase, const std::string& accountToken);
    static std::optional<Doorways> parseDoorways(std::string_view body);

    static std::optional<Verdict> settle(std::optional<Verdict> hub, Verdict local, bool personRemembered);
    static std::map<std::string, std::string> handoffFields(const std::optional<std::string>& previousCid,
                                                            const std::optional<std::string>& previousEmail);
    // Reads only a JSON true as "same_person".
    static std::optional<Verdict> hubVerdict(int status, const std::optional<nlohmann::json>& body);
    static std::string rememberedKey(const std::optional<std::string>& previousCid,
                                     const std::optional<std::string>& previousEmail);

    static void holdOff(const std::string& key, double now, orlen::Defaults& defaults);
    static bool isHeldOff(const std::string& key, double now, orlen::Defaults& defaults);
    static void clearHoldOff(const std::string& key, orlen::Defaults& defaults);

    // Runs `work` on a worker and hands what it answers to `done` there.
    template <class Work, class Done>
    void later(Work work, Done done) {
        boost::asio::post(workers_, [work = std::move(work), done = std::move(done)]() mutable { done(work()); });
    }

    // An address trimmed of white space and lower-cased.
    static std::string normalized(const std::optional<std::string>& address);

private:
    orlen::HttpClient& http_;
    boost::asio::thread_pool workers_{2};
};

}  // namespace marivone
