#pragma once
// The stream logins: per streaming service, a user name and password kept on
// the keyring for the headset app, which signs in to that service with them.
// This is what both sides rely on: the services that can hold one, the
// keyring service name, the record of one login and its exact JSON form, the
// clean-up of typed input, the mask a saved user name is shown with, and the
// checks that pin the format so a released reader keeps reading new writes.
// Pure; callable from any thread.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct StreamLoginContract {
    static constexpr const char* keychainService = "com.marivone.orlen.stream-login";
    // The device label a login saved on this computer carries (the headset
    // saves its own as "Apple Vision Pro"): free text the other side shows.
    static constexpr const char* computerDevice = "Computer";

    struct Service {
        std::string_view id;
        std::string_view name;
        bool operator==(const Service&) const = default;
    };
    // Hashes over both fields, as equality compares both.
    struct ServiceHash {
        std::size_t operator()(const Service& service) const;
    };

    static constexpr Service netflix{"netflix", "Netflix"};
    static constexpr Service primeVideo{"primevideo", "Prime Video"};
    static constexpr Service hboMax{"hbomax", "HBO Max"};
    static constexpr Service disneyPlus{"disneyplus", "Disney+"};
    static constexpr Service paramountPlus{"paramountplus", "Paramount+"};
    static constexpr Service youTube{"youtube", "YouTube"};
    static constexpr std::array<Service, 6> services{netflix, primeVideo, hboMax, disneyPlus, paramountPlus, youTube};

    // The login kept for one service.
    struct Login {
        std::string user;
        std::string pass;
        // Seconds since 2001-01-01 00:00:00 UTC, fractions allowed.
        double saved = 0;
        // The device that saved it (`computerDevice`, "Apple Vision Pro").
        std::string device;
        bool operator==(const Login&) const = default;
    };

    // Seconds from 1970-01-01 to 2001-01-01, the epoch "saved" counts from.
    static constexpr double referenceEpoch = 978307200;

    // A login in the stored form, 81 characters: compact, members in the
    // order user, pass, saved, device; "saved" 783000000 (2025-10-24 12:00 UTC).
    static constexpr std::string_view wireSample =
        R"({"user":"a@example.com","pass":"x","saved":783000000,"device":"Apple Vision Pro"})";

    // Without Unicode white space (spaces, tabs, line breaks...) at either end.
    static std::string trimmed(std::string_view text);
    // The JSON form with the user trimmed; none when the trimmed user or the
    // password is empty (a password of spaces counts), or the texts are not UTF-8.
    static std::optional<std::string> encode(const Login& login);
    // The login exactly as stored; none unless the bytes are one JSON object
    // with "user", "pass" and "device" strings and a "saved" number (other
    // members ignored), a user that is not blank and a password that is not empty.
    static std::optional<Login> decode(std::string_view bytes);
    // What is shown for a saved user name: an e-mail address keeps its first
    // character and the "@" part; seven or more numeric characters give "•••"
    // and the last four; under three characters "•••"; else the first
    // character and "•••" (characters as the user sees them).
    static std::string masked(std::string_view user);

    // The reader as released in 0.6.5: the four members with their types,
    // nothing more checked. Every login written now must read with it.
    struct Frozen065 {
        std::string user;
        std::string pass;
        double saved = 0;
        std::string device;
        static std::optional<Frozen065> decode(std::string_view bytes);
    };
};

}  // namespace orlen
