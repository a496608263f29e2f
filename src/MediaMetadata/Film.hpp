#pragma once
// A film as TMDB knows it, passed between subsystems; its JSON form's keys are
// the field names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Json.hpp"
#include "Platform/ServiceBase.hpp"

namespace orlen {

struct Film {
    std::string title;
    std::optional<std::string> year;  // the release date's first four characters
    std::string overview;
    std::int64_t tmdbID = 0;
    std::optional<std::string> posterPath;  // begins with "/"
    double popularity = 0;
    std::int64_t voteCount = 0;

    bool operator==(const Film&) const = default;

    // `year` and `posterPath` only when present.
    json::Value toJSON() const;
    // Requires title, overview, tmdbID, popularity and voteCount; nullopt
    // (with the reason in `why`) otherwise.
    static std::optional<Film> fromJSON(const json::Value& value, std::string* why = nullptr);

    // "<image origin>/t/p/<width><posterPath>"; none without a poster path
    // or when the text would not be an address.
    std::optional<std::string> posterURL(std::string_view width, const ServiceBase& imageBase) const;
};

// The image address of a TMDB image path at a size name, shared by films and
// shows; none when the parts would not form an address.
std::optional<std::string> tmdbImageURL(const ServiceBase& imageBase, std::string_view width, std::string_view path);

}  // namespace orlen
