#pragma once
// The internet date-time form: "2024-03-01T12:30:05Z" or with a numeric offset
// ("+01:00", "-05:30"), to the second and without fractions. Anything else,
// lower-case letters and impossible dates included, does not read.
#include <optional>
#include <string_view>

namespace orlen {

struct InternetDate {
    // Seconds since 1970-01-01 UTC.
    static std::optional<double> parse(std::string_view text);
};

}  // namespace orlen
