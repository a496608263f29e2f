#include "Dropbox/RcloneCommand.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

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

// Reads an "lsjson" output as an event stream, so a large listing is never
// held as a document: the top value must be an array and each of its
// elements an object; only the object's own "Path" and "Size" are kept.
template <typename Each>
class ListingReader final : public nlohmann::json::json_sax_t {
public:
    explicit ListingReader(Each each) : each_(std::move(each)) {}

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t value) override { return number(value); }
    bool number_unsigned(number_unsigned_t value) override { return number(static_cast<std::int64_t>(value)); }
    bool number_float(number_float_t value, const string_t&) override {
        return number(static_cast<std::int64_t>(value));
    }
    bool string(string_t& value) override {
        if (!scalar()) return false;
        if (depth_ == 2 && key_ == Key::path) current_.path = std::move(value);
        return true;
    }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) return false;
        if (depth_ == 1) current_ = Element{};
        ++depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ == 2) key_ = name == "Path" ? Key::path : name == "Size" ? Key::size : Key::other;
        return true;
    }
    bool end_object() override {
        if (--depth_ == 1) each_(current_);
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 1) return false;
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override { return false; }

private:
    enum class Key { path, size, other };
    // A plain value: never the top value, never an element of the array.
    bool scalar() const { return depth_ >= 2; }
    bool number(std::int64_t value) {
        if (!scalar()) return false;
        if (depth_ == 2 && key_ == Key::size) current_.size = value;
        return true;
    }
    Each each_;
    int depth_ = 0;
    Key key_ = Key::other;
    Element current_;
};

template <typename Each>
bool readListing(std::string_view output, Each each) {
    if (output.find_first_not_of(" \t\r\n") == std::string_view::npos) return false;
    ListingReader<Each> reader(std::move(each));
    try {
        return nlohmann::json::sax_parse(output.begin(), output.end(), &reader);
    } catch (const std::exception&) {
        return false;
    }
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
    return Output{unicode::withReplacements(outcome.output), outcome.exitedZero};
}

std::optional<std::vector<DropboxIndex::Row>> RcloneCommand::rows(const std::string& folder,
                                                                  std::string_view output) {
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
                                                                   std::string_view output) {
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
