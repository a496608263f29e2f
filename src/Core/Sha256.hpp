#pragma once
// SHA-256 through OpenSSL, as the digest bytes or as 64 lower-case hex digits.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Bytes.hpp"

namespace orlen {

struct Sha256 {
    using Digest = std::array<std::uint8_t, 32>;

    static Digest of(ByteView data);
    static Digest of(std::string_view data) { return of(asBytes(data)); }
    static std::string hex(ByteView data);
    static std::string hex(std::string_view data) { return hex(asBytes(data)); }

    // A digest of data given in pieces (a file read in chunks).
    class Stream {
    public:
        Stream();
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        void add(const void* data, std::size_t size);
        void add(std::string_view data) { add(data.data(), data.size()); }
        // The digest of everything added; the stream starts afresh after it.
        Digest finish();

    private:
        void* context_;
    };
};

}  // namespace orlen
