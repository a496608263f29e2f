#pragma once
// Base64 as the product's files and wire formats use it: the standard alphabet
// with padding, and the URL-safe form without padding.
#include <optional>
#include <string>
#include <string_view>

#include "Core/Bytes.hpp"

namespace orlen {

struct Base64 {
    using Bytes = orlen::Bytes;
    using View = ByteView;

    // Standard alphabet, "=" padding.
    static std::string encode(View data);
    // "+" as "-", "/" as "_", no padding.
    static std::string encodeURL(View data);
    // Strict standard base64: a multiple of four characters, padding only at
    // the end; absent for anything else (white space included).
    static std::optional<Bytes> decode(std::string_view text);
    // The same decode with the bytes as text (a payload that is itself text
    // needs no second copy).
    static std::optional<std::string> decodeText(std::string_view text);
    // "-" read as "+", "_" as "/", padding added, then the strict decode; so
    // standard base64 with or without padding reads too.
    static std::optional<Bytes> decodeURL(std::string_view text);
};

}  // namespace orlen
