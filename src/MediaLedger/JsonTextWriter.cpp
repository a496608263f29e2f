/*
 * Appends JSON tokens to a string owned by the caller, which must outlive the writer. Strings are
 * copied in runs that are broken only where an escape is needed, and doubles are turned into
 * digits and an exponent first and then laid out. The writer keeps no record of nesting, so
 * brackets, keys and commas are for the caller to put in the right order, with separator and its
 * `first` flag placing the commas.
 */
#include "MediaLedger/JsonTextWriter.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "I18n/Utf8.hpp"

namespace orlen {

namespace {

// The bytes `string` stops at: the C0 controls, '"', '\\', '/' (escaped on
// request) and every byte of a multi-byte sequence; the rest are copied in
// runs.
constexpr std::array<bool, 256> stopBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '/';
    return table;
}();

}  // namespace

void JsonTextWriter::string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out_ += '"';
    auto bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Start of the bytes not yet copied: everything from here to `i` has been checked and goes out
    // unchanged at the next flush.
    std::size_t runStart = 0;
    auto flush = [&](std::size_t upTo) {
        if (upTo > runStart) out_.append(text.data() + runStart, upTo - runStart);
    };
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = bytes[i];
        if (!stopBytes[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            std::size_t len = unicode::sequenceLength(bytes + i, n - i);
            if (len == 0) throw JsonEncodingError("JSON text is not UTF-8");
            // A valid sequence is stepped over whole and stays in the current run. A malformed one
            // throws with out_ already extended, as nothing is rolled back.
            i += len;
            continue;
        }
        const char* escape = nullptr;
        char buffer[7];
        switch (c) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        case '\b': escape = "\\b"; break;
        case '\f': escape = "\\f"; break;
        case '/':
            // Without the option `escape` stays null, and the slash remains part of the run.
            if (escapeSlash_) escape = "\\/";
            break;
        default:
            if (c < 0x20) {
                buffer[0] = '\\';
                buffer[1] = 'u';
                buffer[2] = '0';
                buffer[3] = '0';
                buffer[4] = hex[c >> 4];
                buffer[5] = hex[c & 15];
                buffer[6] = 0;
                escape = buffer;
            }
        }
        if (escape) {
            flush(i);
            out_ += escape;
            // The next run begins after the escaped byte, which would otherwise be written a
            // second time.
            runStart = i + 1;
        }
        ++i;
    }
    flush(n);
    out_ += '"';
}

void JsonTextWriter::strings(const std::vector<std::string>& list) {
    out_ += '[';
    bool first = true;
    for (const auto& item : list) {
        separator(first);
        string(item);
    }
    out_ += ']';
}

void JsonTextWriter::integer(std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, end);
}

// A whole value keeps its ".0", as in 3.0, so JsonCursor::readInt refuses it and readDouble has to
// read it back.
void JsonTextWriter::number(double value) { out_ += formatDouble(value); }

std::string JsonTextWriter::formatDouble(double value) {
    if (!std::isfinite(value)) throw JsonEncodingError("JSON cannot carry a non-finite number");
    // Shortest round-trip digits and decimal exponent, then the layout of
    // Python's float repr: plain decimals for exponents -4 to 15, else d.ddde+XX.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
    bool negative = !sci.empty() && sci[0] == '-';
    if (negative) sci.remove_prefix(1);
    std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits += c;
    // atoi needs a zero-terminated string, hence the copy of the view; it accepts the sign and
    // leading zeros of "+03".
    int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int decpt = exponent + 1;  // digits before the decimal point
    std::string out = negative ? "-" : "";
    // 1234.5 has digits 12345 and exponent 3, so decpt is 4 and the point goes after the fourth
    // digit. 1e15 (decpt 16) is still written out, 1e16 becomes 1e+16; 0.0001 (decpt -3) stays
    // decimal, 0.00001 becomes 1e-05.
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out += "0.";
            // For 0.0001 this adds three zeros between the point and the digit 1.
            out.append(static_cast<std::size_t>(-decpt), '0');
            out += digits;
        } else if (static_cast<std::size_t>(decpt) >= digits.size()) {
            // All digits lie before the point, and zeros fill up to it: digits 12 with decpt 4
            // give 1200.0. Zero comes through here as 0.0, or -0.0 when negative.
            out += digits;
            out.append(static_cast<std::size_t>(decpt) - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(decpt));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(decpt));
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char exp[16];
        // The sign is written on its own, hence the absolute value. Two digits are the minimum,
        // not the limit: 1e-05, but 1e+100.
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp;
    }
    return out;
}

}  // namespace orlen
