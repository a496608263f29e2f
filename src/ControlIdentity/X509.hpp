#pragma once
// The control server's self-signed certificate and its fingerprint.
#include <chrono>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>

#include "Core/Bytes.hpp"

namespace orlen {

class X509Error : public std::runtime_error {
public:
    enum class Kind { exportKey, sign, noPublicKey, parse, random };
    X509Error(Kind kind, std::string text = {});
    Kind kind() const { return kind_; }
    static std::string describe(Kind kind, const std::string& text);

private:
    Kind kind_;
};

struct X509 {
    using Time = std::chrono::system_clock::time_point;
    // DER of a version 3 certificate for `commonName`, valid from now - 300 s to
    // now + days, ECDSA with SHA-256 over a P-256 key. Throws X509Error.
    static Bytes selfSignedDER(EVP_PKEY* privateKey, const std::string& commonName, int days);
    static Bytes selfSignedDER(EVP_PKEY* privateKey, const std::string& commonName, int days, Time now);
    // SHA-256 of the DER as 64 lower-case hexadecimal digits.
    static std::string fingerprint(const Bytes& der);
};

}  // namespace orlen
