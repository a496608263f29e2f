#pragma once
// The ledger's JSON writer: compact, members in the order the caller gives
// (callers write them sorted), strings with the escapes of Python's
// json.dumps(ensure_ascii=False) and, on request, "/" as "\/"; numbers held as
// doubles in the shortest form that reads back to the same double, spelled as
// Python's repr spells floats. Fails on text that is not UTF-8 and on
// non-finite numbers, so half-valid bytes are never produced.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

// The JSON writer's error.
struct JsonEncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class JsonTextWriter {
public:
    explicit JsonTextWriter(std::string& out, bool escapeSlash = false) : out_(out), escapeSlash_(escapeSlash) {}

    void string(std::string_view text);
    void strings(const std::vector<std::string>& list);  // an array of strings
    void integer(std::int64_t value);
    void number(double value);
    void boolean(bool value) { out_ += value ? "true" : "false"; }
    void raw(char c) { out_ += c; }
    void raw(std::string_view text) { out_ += text; }
    // `"key":` (the comma before every member but the first is the caller's)
    void key(std::string_view name) {
        string(name);
        out_ += ':';
    }
    // Writes `,` unless this is the first member or element.
    void separator(bool& first) {
        if (!first) out_ += ',';
        first = false;
    }

    static std::string formatDouble(double value);

private:
    std::string& out_;
    bool escapeSlash_;
};

}  // namespace orlen
