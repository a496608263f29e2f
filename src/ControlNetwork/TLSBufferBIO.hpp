#pragma once
// What a connection's TLS buffers share: a BIO kind of their own, whose BIOs
// point at the buffer OpenSSL reads from or writes to.
#include <openssl/bio.h>

namespace orlen::TLSBufferBIO {

struct Calls {
    int (*read)(BIO*, char*, int) = nullptr;
    int (*write)(BIO*, const char*, int) = nullptr;
    long (*control)(BIO*, int, long, void*) = nullptr;
};

// A BIO kind named `name` making these calls; null when OpenSSL could not
// make it. Made once per buffer type and kept for the process's life.
BIO_METHOD* kind(const char* name, Calls calls);
// A BIO of `kind` pointing at `owner`; null without a kind or memory.
BIO* make(BIO_METHOD* kind, void* owner);

}  // namespace orlen::TLSBufferBIO
