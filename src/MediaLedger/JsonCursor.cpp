/*
 * Reads JSON text once from front to back, with pos_ as the single position and no tree built. The
 * caller opens an object or array, then loops on nextKey or nextElement with its own `first` flag,
 * reads or skips one value after each true answer, and calls finish at the end. Strings without
 * escapes come back as views into the input; the others are decoded into scratch_, which the next
 * escaped string overwrites. Syntax errors go through fail, which reports path_ and pos_, so code
 * moves pos_ to the offending byte before calling it.
 */
#include "MediaLedger/JsonCursor.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Core/Hex.hpp"
#include "I18n/Utf8.hpp"

namespace orlen {
namespace {

// Bounds the recursion of skipValue, so deeply nested input ends in an error rather than in stack
// exhaustion.
constexpr int kMaxDepth = 512;

// The end of the plain ASCII bytes from `i`, eight at a time: none of them is
// '"', '\\', a control character or a byte of a multi-byte sequence. Stops at
// the word holding the first byte that is not, so the caller looks at the
// bytes after the returned index one by one.
std::size_t plainRun(const unsigned char* bytes, std::size_t i, std::size_t n) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    // Nonzero exactly when some byte of v is zero. A borrow can also mark the byte above a true
    // hit, so the result tells whether there is a hit, not where; that is why plainRun stops at
    // the start of the word.
    auto hasZero = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        // XOR turns the sought character into a zero byte; the third term finds bytes below 0x20,
        // the last one bytes from 0x80 up. With 20 plain bytes from index 0 the loop returns 16:
        // the last four do not fill a word and are left to the caller.
        std::uint64_t special = hasZero(w ^ (ones * '"')) | hasZero(w ^ (ones * '\\')) |
                                ((w - ones * 0x20) & ~w & highs) | (w & highs);
        if (special) break;
        i += 8;
    }
    return i;
}

// Expects a code point up to 0x10FFFF that is not a surrogate, which readStringView ensures.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void appendUTF8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void JsonCursor::fail(std::string_view what) const {
    std::string message;
    // Segments with a key are joined by dots, while an index attaches directly to what precedes
    // it. With an empty path the message starts with `what` itself.
    for (const auto& s : path_) {
        if (s.key) {
            if (!message.empty()) message += '.';
            message += s.key;
        } else {
            message += '[' + std::to_string(s.index) + ']';
        }
    }
    if (!message.empty()) message += ": ";
    message += what;
    message += " (at byte " + std::to_string(pos_) + ")";
    throw JsonDecodingError(message);
}

void JsonCursor::expect(char c) {
    // next() answers 0 at the end of the data, so the position is compared as well to tell a
    // missing byte from a wrong one.
    if (next() != c || pos_ >= text_.size()) {
        if (pos_ >= text_.size()) fail(std::string("unexpected end of data, expected '") + c + "'");
        fail(std::string("expected '") + c + "'");
    }
    ++pos_;
}

void JsonCursor::expectWord(std::string_view word) {
    // Callers have already skipped white space through next(). What follows the word is not looked
    // at: in "nullx" the "x" is left for the next expect or finish to refuse.
    if (text_.substr(pos_, word.size()) != word) fail("invalid literal");
    pos_ += word.size();
}

// Decides by the first byte alone and consumes only white space, so a kind is a promise about the
// start of the value; its reader still checks the rest.
JsonCursor::Kind JsonCursor::peek() {
    switch (next()) {
    case '{': return Kind::object;
    case '[': return Kind::array;
    case '"': return Kind::string;
    case 't':
    case 'f': return Kind::boolean;
    case 'n': return Kind::null;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': return Kind::number;
    default:
        if (pos_ >= text_.size()) fail("unexpected end of data");
        fail("unexpected character");
    }
}

void JsonCursor::beginObject() {
    if (next() != '{') fail("expected an object");
    ++pos_;
}

bool JsonCursor::nextKey(bool& first, std::string_view& key) {
    char c = next();
    if (first) {
        first = false;
        if (c == '}') { ++pos_; return false; }
    } else {
        // A "}" is accepted here only in place of a comma. In {"a":1,} the comma is taken first,
        // and the "}" then fails the test for a key.
        if (c == '}') { ++pos_; return false; }
        expect(',');
    }
    if (next() != '"') fail("expected a key");
    // The key may lie in scratch_, so the caller has to compare or copy it before reading a string
    // value. Duplicate keys are passed on as they come.
    key = readStringView();
    expect(':');
    return true;
}

void JsonCursor::beginArray() {
    if (next() != '[') fail("expected an array");
    ++pos_;
}

bool JsonCursor::nextElement(bool& first) {
    char c = next();
    if (first) {
        first = false;
        if (c == ']') { ++pos_; return false; }
        return true;
    }
    if (c == ']') { ++pos_; return false; }
    // After the comma the answer is true without a look at what follows; in [1,] it is the
    // caller's read of the next value that fails on the "]".
    expect(',');
    return true;
}

bool JsonCursor::takeNull() {
    if (next() != 'n') return false;
    expectWord("null");
    return true;
}

std::string JsonCursor::readString() {
    const std::string_view text = readStringView();
    // A long text with escapes leaves with the buffer it was unescaped into
    // rather than as a second copy of it.
    if (text.size() >= 4096 && text.data() == scratch_.data()) {
        // The address test above tells an unescaped text from a view into the input. The move
        // invalidates `text`, which is not used again; shorter texts are copied so that scratch_
        // keeps its capacity for later strings.
        std::string out = std::move(scratch_);
        scratch_ = std::string();
        return out;
    }
    return std::string(text);
}

std::string_view JsonCursor::readStringView() {
    if (next() != '"') fail("expected a string");
    ++pos_;
    const std::size_t start = pos_;
    auto bytes = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    bool escaped = false;
    std::size_t i = pos_;
    // Fast path: no escapes, the view points into the input.
    while (i < n) {
        i = plainRun(bytes, i, n);
        if (i >= n) break;
        unsigned char c = bytes[i];
        if (c == '"') {
            pos_ = i + 1;
            return text_.substr(start, i - start);
        }
        if (c == '\\') { escaped = true; break; }
        if (c < 0x20) { pos_ = i; fail("control character in string"); }
        // plainRun stops at the start of a word, so plain bytes ahead of the special one, or in
        // the last short word, are stepped over singly here.
        if (c < 0x80) { ++i; continue; }
        std::size_t len = unicode::sequenceLength(bytes + i, n - i);
        if (len == 0) { pos_ = i; fail("string is not UTF-8"); }
        i += len;
    }
    // Without an escape the loop can only end by running out of input, as the closing quote
    // returns from inside it.
    if (!escaped) { pos_ = n; fail("unterminated string"); }
    // The text ends at a quote no nearer than the next one: room for all of
    // it up to there at once, not grown again and again for a long string.
    if (const void* quote = std::memchr(text_.data() + i, '"', n - i))
        scratch_.reserve(static_cast<std::size_t>(static_cast<const char*>(quote) - (text_.data() + start)));
    scratch_.assign(text_.data() + start, i - start);
    while (i < n) {
        unsigned char c = bytes[i];
        if (c == '"') {
            pos_ = i + 1;
            return scratch_;
        }
        if (c < 0x20) { pos_ = i; fail("control character in string"); }
        if (c >= 0x80) {
            std::size_t len = unicode::sequenceLength(bytes + i, n - i);
            if (len == 0) { pos_ = i; fail("string is not UTF-8"); }
            scratch_.append(text_.data() + i, len);
            i += len;
            continue;
        }
        if (c != '\\') {
            // A run of plain bytes goes over at once (base64 text with its
            // "\/" escapes is almost all such runs).
            const std::size_t end = std::max(plainRun(bytes, i, n), i + 1);
            // At least one byte is taken even when plainRun returns `i` unchanged, or the loop
            // would never advance.
            scratch_.append(text_.data() + i, end - i);
            i = end;
            continue;
        }
        // A backslash as the last byte has nothing to escape and is reported below as an
        // unterminated string.
        if (i + 1 >= n) break;
        char e = text_[i + 1];
        i += 2;
        switch (e) {
        case '"': scratch_ += '"'; break;
        case '\\': scratch_ += '\\'; break;
        case '/': scratch_ += '/'; break;
        case 'b': scratch_ += '\b'; break;
        case 'f': scratch_ += '\f'; break;
        case 'n': scratch_ += '\n'; break;
        case 'r': scratch_ += '\r'; break;
        case 't': scratch_ += '\t'; break;
        case 'u': {
            // Reads four hex digits at `at` without moving `i`, and answers false when fewer than
            // four bytes are left or one is not a hex digit.
            auto read4 = [&](std::size_t at, std::uint32_t& out) {
                if (at + 4 > n) return false;
                out = 0;
                for (std::size_t k = 0; k < 4; ++k) {
                    int h = Hex::digit(text_[at + k]);
                    if (h < 0) return false;
                    out = out * 16 + static_cast<std::uint32_t>(h);
                }
                return true;
            };
            std::uint32_t cp;
            if (!read4(i, cp)) { pos_ = i; fail("invalid \\u escape"); }
            i += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                std::uint32_t low;
                if (i + 1 < n && text_[i] == '\\' && text_[i + 1] == 'u' && read4(i + 2, low) &&
                    low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                } else {
                    pos_ = i;
                    fail("lone surrogate in \\u escape");
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                pos_ = i;
                fail("lone surrogate in \\u escape");
            }
            appendUTF8(scratch_, cp);
            break;
        }
        default:
            // `i` is already past the escape, so this points the error at the character after the
            // backslash.
            pos_ = i - 1;
            fail("invalid escape in string");
        }
    }
    pos_ = n;
    fail("unterminated string");
}

// Checks the JSON grammar itself because std::from_chars is laxer and would take "01" or "1.".
// Returns the token as a view into the input and leaves pos_ behind it.
std::string_view JsonCursor::numberToken(bool& integral) {
    ws();
    const std::size_t start = pos_;
    const std::size_t n = text_.size();
    auto digit = [&](std::size_t at) { return at < n && text_[at] >= '0' && text_[at] <= '9'; };
    std::size_t i = pos_;
    if (i < n && text_[i] == '-') ++i;
    if (!digit(i)) { pos_ = i; fail("expected a number"); }
    if (text_[i] == '0') {
        ++i;
        if (digit(i)) { pos_ = i; fail("leading zero in number"); }
    } else {
        while (digit(i)) ++i;
    }
    // Tells how the number is written, not its value: 1e3 and 1.0 are not integral, so readInt
    // refuses them.
    integral = true;
    if (i < n && text_[i] == '.') {
        integral = false;
        ++i;
        if (!digit(i)) { pos_ = i; fail("expected a digit after '.'"); }
        while (digit(i)) ++i;
    }
    if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
        integral = false;
        ++i;
        if (i < n && (text_[i] == '+' || text_[i] == '-')) ++i;
        if (!digit(i)) { pos_ = i; fail("expected a digit in the exponent"); }
        while (digit(i)) ++i;
    }
    pos_ = i;
    return text_.substr(start, i - start);
}

std::vector<std::string> JsonCursor::readStrings() {
    std::vector<std::string> out;
    beginArray();
    bool first = true;
    // Pushed after beginArray, so that "expected an array" names the array itself. The 0 is a
    // placeholder: setIndex puts in the number of strings read so far, which is the index of the
    // current element.
    pushIndex(0);
    while (nextElement(first)) {
        setIndex(static_cast<std::int64_t>(out.size()));
        out.push_back(readString());
    }
    pop();
    return out;
}

std::int64_t JsonCursor::readInt() {
    if (peek() != Kind::number) fail("expected an integer");
    // peek has skipped the white space, so this is the first byte of the number; later errors go
    // back to it instead of pointing behind the token.
    const std::size_t start = pos_;
    bool integral;
    std::string_view token = numberToken(integral);
    if (!integral) {
        pos_ = start;
        fail("expected an integer, found " + std::string(token));
    }
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // 9223372036854775807 is accepted, while 9223372036854775808 is out of range and fails rather
    // than wrapping.
    if (ec != std::errc() || end != token.data() + token.size()) {
        pos_ = start;
        fail("integer " + std::string(token) + " does not fit in 64 bits");
    }
    return value;
}

double JsonCursor::readDouble() {
    if (peek() != Kind::number) fail("expected a number");
    const std::size_t start = pos_;
    bool integral;
    std::string_view token = numberToken(integral);
    double value = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Integers such as 3 are accepted and give 3.0; 1e400 is too large for a double and is
    // refused, not turned into infinity.
    if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) {
        pos_ = start;
        fail("number " + std::string(token) + " is not representable");
    }
    return value;
}

bool JsonCursor::readBool() {
    char c = next();
    if (c == 't') { expectWord("true"); return true; }
    if (c == 'f') { expectWord("false"); return false; }
    fail("expected a bool");
}

void JsonCursor::skipValue() { skipValue(0); }

void JsonCursor::skipValue(int depth) {
    // The outermost value has depth 0, so a number inside 512 nested arrays is still skipped and
    // one inside 513 fails. Skipped values go through the same readers as wanted ones and must be
    // just as well-formed.
    if (depth > kMaxDepth) fail("nesting too deep");
    switch (peek()) {
    case Kind::object: {
        beginObject();
        bool first = true;
        std::string_view key;
        while (nextKey(first, key)) skipValue(depth + 1);
        return;
    }
    case Kind::array: {
        beginArray();
        bool first = true;
        while (nextElement(first)) skipValue(depth + 1);
        return;
    }
    case Kind::string: readStringView(); return;
    case Kind::number: { bool integral; numberToken(integral); return; }
    case Kind::boolean: readBool(); return;
    case Kind::null: takeNull(); return;
    }
}

std::size_t JsonCursor::countAhead(char c) const {
    std::size_t count = 0;
    const char* p = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    // Counts bytes without parsing, so those inside strings and nested values are included: '{'
    // occurs three times in [{"a":"{"},{}], which has two objects. The position does not move.
    while ((p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)))) != nullptr) {
        ++count;
        ++p;
    }
    return count;
}

void JsonCursor::finish() {
    ws();
    if (pos_ != text_.size()) fail("unexpected data after the JSON value");
}

}  // namespace orlen
