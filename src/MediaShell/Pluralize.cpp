/*
 * Writes a count with its noun through one shared helper: exactly 1 takes the singular, and any
 * other count, zero and negatives included, takes the plural, so -1 gives "-1 items".
 */
#include "MediaShell/Pluralize.hpp"

namespace orlen {

namespace {

std::string counted(std::int64_t count, const char* one, const char* many) {
    return count == 1 ? std::string("1 ") + one : std::to_string(count) + " " + many;
}

}  // namespace

std::string Pluralize::items(std::int64_t count) { return counted(count, "item", "items"); }
std::string Pluralize::albums(std::int64_t count) { return counted(count, "album", "albums"); }
std::string Pluralize::artists(std::int64_t count) { return counted(count, "artist", "artists"); }
std::string Pluralize::tracks(std::int64_t count) { return counted(count, "track", "tracks"); }

}  // namespace orlen
