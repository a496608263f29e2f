/*
 * Turns bytes into base64 text and back, three bytes to four letters, through a 24-bit group. Both
 * strict decoders share one template, which reads all groups but the last through tables built at
 * compile time and handles the last, where padding may stand, letter by letter. The URL forms
 * translate the two differing letters and the padding around the standard routines.
 */
#include "Core/Base64.hpp"

namespace orlen {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int decodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// decodeChar as a table: 0xff for every byte outside the alphabet.
struct DecodeTable {
    std::uint8_t value[256];
    constexpr DecodeTable() : value() {
        for (int c = 0; c < 256; ++c) {
            int v = decodeChar(static_cast<char>(c));
            value[c] = v < 0 ? 0xff : static_cast<std::uint8_t>(v);
        }
    }
};
constexpr DecodeTable kDecode;

// The same as four tables of a letter's six bits already in place in a
// group of four letters; a letter outside the alphabet sets bit 24, so a
// group with one reads 2^24 or more.
struct GroupTables {
    // at[k] holds the bits for position k: "B" is 1, so at[0] gives 1 << 18 and at[3] gives 1.
    // Combining four lookups with | yields the whole group, and bit 24 survives if one of them was
    // bad.
    std::uint32_t at[4][256];
    constexpr GroupTables() : at() {
        for (int c = 0; c < 256; ++c) {
            const std::uint32_t v = kDecode.value[c];
            for (int k = 0; k < 4; ++k) at[k][c] = v == 0xff ? 1u << 24 : v << (6 * (3 - k));
        }
    }
};
constexpr GroupTables kGroup;

}  // namespace

std::string Base64::encode(View data) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 letters.
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
        std::uint32_t g = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        out += alphabet[g >> 18];
        out += alphabet[g >> 12 & 63];
        out += alphabet[g >> 6 & 63];
        out += alphabet[g & 63];
    }
    size_t rest = data.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits: "M" alone is 0x4D0000, giving 19 and 16, then two
        // pads: "TQ==".
        std::uint32_t g = data[i] << 16 | (rest == 2 ? data[i + 1] << 8 : 0);
        out += alphabet[g >> 18];
        out += alphabet[g >> 12 & 63];
        out += rest == 2 ? alphabet[g >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64::encodeURL(View data) {
    std::string out = encode(data);
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return out;
}

namespace {

// The strict decode into bytes or text alike.
template <class Out>
std::optional<Out> decodeInto(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t pad = 0;
    // At most two pads are counted; a third "=" is then met as an ordinary letter and refused.
    if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    // Sized for unpadded text so the loop can write through a raw pointer; the length is cut back
    // afterwards.
    Out out(text.size() / 4 * 3, 0);
    // Every group but the last: four letters, three bytes.
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // The last group is left out because only it may hold padding. Empty text is tested first, as
    // 0 - 4 would wrap round.
    const size_t whole = text.empty() ? 0 : text.size() - 4;
    auto* to = reinterpret_cast<std::uint8_t*>(out.data());
    for (size_t i = 0; i < whole; i += 4, to += 3) {
        const std::uint32_t group =
            kGroup.at[0][in[i]] | kGroup.at[1][in[i + 1]] | kGroup.at[2][in[i + 2]] | kGroup.at[3][in[i + 3]];
        // One test covers four letters. "=" is outside the alphabet too, so padding in an earlier
        // group fails here.
        if (group >> 24) return std::nullopt;
        to[0] = static_cast<std::uint8_t>(group >> 16);
        to[1] = static_cast<std::uint8_t>(group >> 8 & 0xff);
        to[2] = static_cast<std::uint8_t>(group & 0xff);
    }
    // Drops the last group's three reserved bytes; the appends below refill that space without a
    // new allocation.
    out.resize(whole / 4 * 3);
    for (size_t i = whole; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        std::uint32_t group = 0;
        for (size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            if (last && j >= 4 - pad) {
                if (c != '=') return std::nullopt;
                // A pad still shifts, so the letters before it keep their places in the 24 bits.
                group <<= 6;
                continue;
            }
            int v = decodeChar(c);
            if (v < 0) return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(v);
        }
        // "TQ==" has 2 valid letters and yields one byte, three letters yield two, and four yield
        // three.
        size_t valid = last ? 4 - pad : 4;
        out.push_back(static_cast<typename Out::value_type>(group >> 16));
        if (valid > 2) out.push_back(static_cast<typename Out::value_type>(group >> 8 & 0xff));
        if (valid > 3) out.push_back(static_cast<typename Out::value_type>(group & 0xff));
    }
    return out;
}

}  // namespace

std::optional<Base64::Bytes> Base64::decode(std::string_view text) { return decodeInto<Bytes>(text); }

std::optional<std::string> Base64::decodeText(std::string_view text) { return decodeInto<std::string>(text); }

std::optional<Base64::Bytes> Base64::decodeURL(std::string_view text) {
    std::string standard(text);
    for (char& c : standard) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    while (standard.size() % 4 != 0) standard += '=';
    // A length of 4n + 1 gains three pads, which the strict decode refuses.
    return decode(standard);
}

}  // namespace orlen
