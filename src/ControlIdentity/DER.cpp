/*
 * Builds DER values from the inside out: each function returns a finished tag, length and content,
 * which can then be a part of a sequence or set. Everything ends in tagged, which measures the
 * content it is given, so inner values must be complete before they are wrapped. The time
 * functions share one conversion to UTC, and certificateTime chooses between the two forms by
 * year.
 */
#include "ControlIdentity/DER.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace orlen {

// Below 128 the length is its own single byte. Above, the first byte is 0x80 plus the count of
// length bytes, which follow with the highest first: 300 becomes 82 01 2C.
Bytes DER::length(std::size_t n) {
    if (n < 128) return {static_cast<std::uint8_t>(n)};
    Bytes be;
    for (std::size_t v = n; v > 0; v >>= 8) be.insert(be.begin(), static_cast<std::uint8_t>(v & 0xff));
    Bytes out{static_cast<std::uint8_t>(0x80 | be.size())};
    out.insert(out.end(), be.begin(), be.end());
    return out;
}

Bytes DER::tagged(std::uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    auto len = length(content.size());
    out.insert(out.end(), len.begin(), len.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

static Bytes joined(const std::vector<Bytes>& parts) {
    Bytes all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes DER::sequence(const std::vector<Bytes>& parts) { return tagged(0x30, joined(parts)); }
Bytes DER::set(const std::vector<Bytes>& parts) { return tagged(0x31, joined(parts)); }

// INTEGER is signed and must be as short as possible, so leading zeros go and one comes back when
// the top bit is set: 00 00 8F is written as 02 02 00 8F. An empty or all-zero magnitude becomes
// the single byte 00.
Bytes DER::integer(const Bytes& magnitude) {
    std::size_t i = 0;
    while (i < magnitude.size() && magnitude[i] == 0) ++i;
    Bytes content(magnitude.begin() + static_cast<long>(i), magnitude.end());
    // g++ 12 misreads the standard library's inlined vector growth here as
    // freeing or writing outside its buffer (a known false alarm; the code is sound).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
    if (content.empty()) content.push_back(0);
    else if (content[0] & 0x80) content.insert(content.begin(), 0);
#pragma GCC diagnostic pop
    return tagged(0x02, content);
}

Bytes DER::oid(const std::string& dotted) {
    std::vector<unsigned long long> arcs;
    std::size_t start = 0;
    while (start <= dotted.size()) {
        std::size_t dot = dotted.find('.', start);
        std::string piece = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!piece.empty() && piece.find_first_not_of("0123456789") == std::string::npos)
            arcs.push_back(std::strtoull(piece.c_str(), nullptr, 10));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (arcs.size() < 2 || 40 * arcs[0] + arcs[1] > 255) std::abort();  // a programming error
    // The first two arcs share one byte: 1.2 gives 42, or 2A.
    Bytes content{static_cast<std::uint8_t>(40 * arcs[0] + arcs[1])};
    for (std::size_t k = 2; k < arcs.size(); ++k) {
        Bytes groups;
        unsigned long long v = arcs[k];
        // Each later arc is cut into groups of seven bits, built from the lowest up. All but the
        // last byte carry 0x80 to say that more follows: 840 is 6 * 128 + 72 and becomes 86 48.
        groups.insert(groups.begin(), static_cast<std::uint8_t>(v & 0x7f));
        for (v >>= 7; v > 0; v >>= 7) groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7f)));
        content.insert(content.end(), groups.begin(), groups.end());
    }
    return tagged(0x06, content);
}

Bytes DER::utf8String(const std::string& text) { return tagged(0x0C, toBytes(text)); }

Bytes DER::bitString(const Bytes& bits) {
    // This first byte counts the unused bits at the end; it is zero because whole bytes are given.
    Bytes content{0x00};
    content.insert(content.end(), bits.begin(), bits.end());
    return tagged(0x03, content);
}

Bytes DER::octetString(const Bytes& content) { return tagged(0x04, content); }

static std::tm utc(DER::Time t) {
    // Fractions of a second are lost here, as neither time form below writes them.
    std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return tm;
}

// Just two digits of the year are kept. Certificate readers take 50 to 99 as 1950 to 1999, so a
// date in 2050 would be read a century early in this form.
Bytes DER::utcTime(Time t) {
    std::tm tm = utc(t);
    char buf[80];  // room for any int in each field, not only a calendar's
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02dZ", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return tagged(0x17, toBytes(buf));
}

Bytes DER::generalizedTime(Time t) {
    std::tm tm = utc(t);
    char buf[80];  // room for any int in each field, not only a calendar's
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return tagged(0x18, toBytes(buf));
}

Bytes DER::certificateTime(Time t) {
    std::tm tm = utc(t);
    // 2049 is written as "49" by utcTime, 2050 in full by generalizedTime.
    return tm.tm_year + 1900 >= 2050 ? generalizedTime(t) : utcTime(t);
}

}  // namespace orlen
