#pragma once
// What the film queue remembers about a film, stored as the compact JSON text
// of this record in the value of the film's first queue operation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "MediaLedger/LedgerOp.hpp"

namespace orlen {

struct FilmSeed {
    std::int64_t v = 1;
    std::string name;
    std::optional<std::int64_t> year;
    std::optional<std::string> posterPath;  // a TMDB path such as /abc.jpg
    std::string addedHow;

    FilmSeed() = default;
    FilmSeed(std::string name, std::optional<std::int64_t> year, std::optional<std::string> posterPath,
             std::string addedHow)
        : name(std::move(name)), year(year), posterPath(std::move(posterPath)), addedHow(std::move(addedHow)) {}

    // Compact, keys sorted, "/" unescaped. Throws JsonEncodingError.
    std::string storedText() const;
    // Throws JsonDecodingError.
    static FilmSeed decode(std::string_view bytes);
    // The seed an op value carries: a string that decodes and names the film.
    static std::optional<FilmSeed> readable(const JSONValue* value);
    static std::optional<FilmSeed> readable(const std::optional<JSONValue>& value) {
        return readable(value ? &*value : nullptr);
    }

    bool operator==(const FilmSeed&) const = default;
};

}  // namespace orlen
