#include "Core/Sha256.hpp"

#include <cstdlib>

#include <openssl/evp.h>

#include "Core/Hex.hpp"

namespace orlen {

namespace {
// Fetched once; fetching is the slow part of a digest.
const EVP_MD* sha256() {
    static EVP_MD* md = [] {
        EVP_MD* m = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        if (!m) std::abort();
        return m;
    }();
    return md;
}
}  // namespace

Sha256::Digest Sha256::of(ByteView data) {
    Digest out{};
    unsigned int length = 0;
    if (!EVP_Digest(data.data(), data.size(), out.data(), &length, sha256(), nullptr) || length != out.size())
        std::abort();
    return out;
}

std::string Sha256::hex(ByteView data) { return Hex::encode(of(data)); }

}  // namespace orlen
