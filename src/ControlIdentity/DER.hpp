#pragma once
// The few DER forms a self-signed certificate needs.
#include <chrono>
#include <string>
#include <vector>

#include "Core/Bytes.hpp"

namespace orlen {

struct DER {
    using Time = std::chrono::system_clock::time_point;

    static Bytes length(std::size_t n);
    static Bytes tagged(std::uint8_t tag, const Bytes& content);
    static Bytes sequence(const std::vector<Bytes>& parts);
    static Bytes set(const std::vector<Bytes>& parts);
    // An unsigned big-endian magnitude as a positive INTEGER.
    static Bytes integer(const Bytes& magnitude);
    static Bytes oid(const std::string& dotted);
    static Bytes utf8String(const std::string& text);
    static Bytes bitString(const Bytes& bits);
    static Bytes octetString(const Bytes& content);
    // UTCTime "yyMMddHHmmssZ" in UTC with ASCII digits, whatever the locale.
    static Bytes utcTime(Time t);
    // GeneralizedTime "yyyyMMddHHmmssZ"; certificates use it from 2050 on.
    static Bytes generalizedTime(Time t);
    // The certificate time form for `t`: UTCTime before 2050, else GeneralizedTime.
    static Bytes certificateTime(Time t);
};

}  // namespace orlen
