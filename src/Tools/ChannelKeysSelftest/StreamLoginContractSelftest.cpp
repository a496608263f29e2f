/*
 * Pins the stored login format from several sides: the list of services, a fixed sample, a write
 * read back by the current and the frozen reader, and input that must be refused. Failures are
 * gathered rather than ending the run, and the readers are compared only once the round trip has
 * produced a value.
 */
#include "ChannelKeysSelftest/StreamLoginContractSelftest.hpp"

#include <chrono>

namespace orlen {

std::vector<std::string> StreamLoginContractSelftest::selftest() {
    std::vector<std::string> failures;
    {
        std::vector<std::string_view> ids;
        for (const Service& service : services) ids.push_back(service.id);
        const std::vector<std::string_view> expected{"netflix", "primevideo", "hbomax",
                                                     "disneyplus", "paramountplus", "youtube"};
        // Compares order and number as well as spelling, so adding or reordering a service fails
        // here too.
        if (ids != expected) {
            std::string line = "the service ids changed: [";
            for (std::size_t i = 0; i < ids.size(); ++i) line += (i ? ", \"" : "\"") + std::string(ids[i]) + "\"";
            failures.push_back(line + "]");
        }
    }
    if (auto sample = decode(wireSample)) {
        if (!(*sample == Login{"a@example.com", "x", 783000000, "Apple Vision Pro"}))
            failures.push_back("the pinned wire sample decoded to different values");
    } else {
        failures.push_back("the pinned wire sample did not decode");
    }

    const std::string mine = computerDevice;
    // The blanks around the user are deliberate: encoding has to trim them, and both readers must
    // then see the bare address.
    const Login typed{"  b@example.com\n", "y", 800000000, mine};
    const std::optional<std::string> written = encode(typed);
    const std::optional<Login> back = written ? decode(*written) : std::nullopt;
    if (!back) {
        failures.push_back("a round trip failed");
    } else {
        if (!(*back == Login{"b@example.com", "y", 800000000, mine}))
            failures.push_back("a round trip changed a field");
        // Reads the very text just written, so a change that the current encoder and decoder agree
        // on can still fail here.
        auto frozen = Frozen065::decode(*written);
        if (!frozen)
            failures.push_back("0.6.5's reader cannot read a new write");
        else if (frozen->user != "b@example.com" || frozen->pass != "y" || frozen->saved != 800000000 ||
                 frozen->device != mine)
            failures.push_back("0.6.5's reader reads a new write differently");
    }

    // The other fields are filled in, leaving the date as the reason to refuse: saved has to be a
    // number, not date text.
    if (decode(R"({"user":"c@example.com","pass":"z","saved":"2026-10-27T12:00:00Z","device":")" + mine + "\"}"))
        failures.push_back("decoy: an ISO 8601 date decoded (the format check cannot go red)");
    // Saved times count seconds from referenceEpoch, so the Unix time is shifted by it.
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - referenceEpoch;
    // Blanks alone count as an empty user, because trimming leaves nothing.
    if (encode(Login{" \n", "z", now, mine})) failures.push_back("decoy: an empty user was encoded");
    if (encode(Login{"c", "", now, mine})) failures.push_back("decoy: an empty password was encoded");
    if (decode(R"({"user":"c@example.com","pass":"","saved":1,"device":")" + mine + "\"}"))
        failures.push_back("decoy: a login with no password decoded");
    // An address keeps its first letter and its domain; a phone number keeps its last four digits.
    // The number of dots is three in both, so it doesn't reveal the length.
    if (masked("alice@example.com") != "a\u2022\u2022\u2022@example.com" ||
        masked("+1 555 123 4567") != "\u2022\u2022\u20224567")
        failures.push_back("masking changed");
    return failures;
}

}  // namespace orlen
