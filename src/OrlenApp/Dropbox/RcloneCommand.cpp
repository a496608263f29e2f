#include "Dropbox/RcloneCommand.hpp"
#include "Core/CompilerAlarms.hpp"

#include <algorithm>
#include <cmath>

#include <simdjson.h>

#include "I18n/Utf8.hpp"
#include "MediaLibrary/MediaKind.hpp"
#include "Platform/TimedCommand.hpp"

namespace orlen {

namespace {

// One "lsjson" element: its "Path" when a text and its "Size" when a number.
struct Element {
    std::optional<std::string> path;
    std::optional<std::int64_t> size;
};

// The number a "Size" holds, as a whole number of bytes: integers as they
// are, fractions cut (none when out of range).
std::optional<std::int64_t> sizeOf(simdjson::ondemand::value& value) {
    simdjson::ondemand::number_type type;
    if (value.get_number_type().get(type) != simdjson::SUCCESS) return std::nullopt;
    switch (type) {
        case simdjson::ondemand::number_type::signed_integer: {
            std::int64_t n = 0;
            if (value.get_int64().get(n) != simdjson::SUCCESS) return std::nullopt;
            return n;
        }
        case simdjson::ondemand::number_type::unsigned_integer: {
            std::uint64_t n = 0;
            if (value.get_uint64().get(n) != simdjson::SUCCESS) return std::nullopt;
            return static_cast<std::int64_t>(n);
        }
        default: {
            double d = 0;
            if (value.get_double().get(d) != simdjson::SUCCESS || !std::isfinite(d) || d <= -9.2e18 || d >= 9.2e18)
                return std::nullopt;
            return static_cast<std::int64_t>(d);
        }
    }
}

// Reads an "lsjson" output: the top value must be an array, each of its
// elements an object, and nothing may follow it; only each object's own
// "Path" (when a text) and "Size" (when a number) are kept, the last of each
// when one is named twice. simdjson reads it in place of a document tree.
template <typename Each>
bool readListing(const std::string& output, Each each) {
    using simdjson::SUCCESS;
    static_assert(RcloneCommand::readerPadding >= simdjson::SIMDJSON_PADDING);
    if (output.find_first_not_of(" \t\r\n") == std::string::npos) return false;
    // Text with room after it is read where it lies; other text is copied
    // into a padded buffer first.
    std::optional<simdjson::padded_string> copy;
    if (output.capacity() - output.size() < simdjson::SIMDJSON_PADDING) copy.emplace(output);
    const simdjson::padded_string_view input =
        copy ? simdjson::padded_string_view(*copy) : simdjson::padded_string_view(output);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    simdjson::ondemand::array array;
    if (parser.iterate(input).get(document) != SUCCESS || document.get_array().get(array) != SUCCESS) return false;
    for (auto item : array) {
        simdjson::ondemand::object object;
        if (item.get_object().get(object) != SUCCESS) return false;
        Element element;
        for (auto field : object) {
            std::string_view key;
            simdjson::ondemand::value value;
            if (field.unescaped_key().get(key) != SUCCESS || field.value().get(value) != SUCCESS) return false;
            simdjson::ondemand::json_type type;
            if (value.type().get(type) != SUCCESS) return false;
            if (key == "Path" && type == simdjson::ondemand::json_type::string) {
                std::string_view text;
                if (value.get_string().get(text) != SUCCESS) return false;
                element.path = std::string(text);
            } else if (key == "Size" && type == simdjson::ondemand::json_type::number) {
                if (auto size = sizeOf(value)) element.size = size;
            }
        }
        each(element);
    }
    // Nothing after the array: the document has no location left.
    return document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

}  // namespace

const std::vector<std::string>& RcloneCommand::candidates() {
    static const std::vector<std::string> list{"/usr/local/bin/rclone", "/usr/bin/rclone"};
    return list;
}

std::optional<std::string> RcloneCommand::find(const std::vector<std::string>& candidates) {
    for (const auto& path : candidates) {
        if (TimedCommand::isExecutableFile(path)) return path;
    }
    return std::nullopt;
}

std::string RcloneCommand::includeGlob() {
    std::vector<std::string_view> all(MediaKinds::audioExtensions().begin(), MediaKinds::audioExtensions().end());
    all.insert(all.end(), MediaKinds::videoExtensions().begin(), MediaKinds::videoExtensions().end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::string glob = "*.{";
    for (std::size_t i = 0; i < all.size(); ++i) (glob += i ? "," : "") += all[i];
    return glob + "}";
}

std::vector<std::string> RcloneCommand::listArguments(const std::string& folder) {
    return {"lsjson", "dropbox:" + folder, "-R", "--fast-list", "--files-only", "--tpslimit", "4", "--ignore-case",
            "--include", includeGlob()};
}

std::vector<std::string> RcloneCommand::choiceArguments(const std::string& parent) {
    return {"lsjson", "dropbox:" + parent, "--dirs-only", "--tpslimit", "4"};
}

RcloneCommand::Output RcloneCommand::run(const std::string& executable, const std::vector<std::string>& arguments,
                                         double timeout) {
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto outcome = TimedCommand::run(argv, TimedCommand::Timing{timeout, pollSeconds, drainSeconds});
    if (!outcome.started || outcome.timedOut) return {};
    std::string text = unicode::withReplacements(outcome.output);
    text.reserve(text.size() + readerPadding);
    return Output{std::move(text), outcome.exitedZero};
// g++ 12 misreads the standard library's inlined string copies above as
// writing past their buffers, and reports it where the temporaries go, at
// the function's end (a known false alarm of its bounds checks; the code is
// sound).
ORLEN_STRING_COPY_ALARMS_OFF
}
ORLEN_STRING_COPY_ALARMS_ON

std::optional<std::vector<DropboxIndex::Row>> RcloneCommand::rows(const std::string& folder,
                                                                  const std::string& output) {
    std::vector<DropboxIndex::Row> rows;
    bool read = readListing(output, [&](Element& element) {
        if (!element.path || !element.size) return;
        auto kind = MediaKinds::classify(*element.path);
        if (!kind) return;
        rows.push_back(DropboxIndex::Row{folder + "/" + *element.path, DropboxIndex::title(*element.path),
                                         std::string(MediaKinds::rawValue(*kind)), *element.size});
    });
    if (!read) return std::nullopt;
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
    return rows;
}

std::optional<std::vector<std::string>> RcloneCommand::choicePaths(const std::string& parent,
                                                                   const std::string& output) {
    std::vector<std::string> paths;
    bool read = readListing(output, [&](Element& element) {
        if (!element.path) return;
        paths.push_back(parent.empty() ? *element.path : parent + "/" + *element.path);
    });
    if (!read) return std::nullopt;
    return paths;
}

std::optional<std::string> RcloneCommand::problem(const std::vector<std::string>& failed) {
    if (failed.empty()) return std::nullopt;
    std::string joined;
    for (const auto& folder : failed) (joined += joined.empty() ? "" : ", ") += folder;
    return "Could not list: " + joined +
           " (Dropbox may be rate-limiting; the previous listing is kept; try again in a few minutes).";
}

}  // namespace orlen
