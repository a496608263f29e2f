/*
 * Whole-buffer and streamed digests share one fetched algorithm object, and any OpenSSL failure
 * aborts the process, so callers never see an error or a partial digest.
 */
#include "Core/Sha256.hpp"

#include <cstdlib>

#include <openssl/evp.h>

#include "Core/Hex.hpp"

namespace orlen {

namespace {
// Fetched once; fetching is the slow part of a digest.
const EVP_MD* sha256() {
    // A function-local static is initialised once even when threads race to it; the object is kept
    // for the life of the process.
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

Sha256::Stream::Stream() : context_(EVP_MD_CTX_new()) {
    if (!context_ || !EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), sha256(), nullptr)) std::abort();
}

Sha256::Stream::~Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256::Stream::add(const void* data, std::size_t size) {
    // An empty piece skips OpenSSL, so a null pointer with size 0 is accepted.
    if (size && !EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size)) std::abort();
}

Sha256::Digest Sha256::Stream::finish() {
    Digest out{};
    unsigned int length = 0;
    auto* ctx = static_cast<EVP_MD_CTX*>(context_);
    // Finalising ends the context's use, so it is initialised again here for the next add().
    if (!EVP_DigestFinal_ex(ctx, out.data(), &length) || length != out.size() ||
        !EVP_DigestInit_ex(ctx, sha256(), nullptr))
        std::abort();
    return out;
}

}  // namespace orlen
