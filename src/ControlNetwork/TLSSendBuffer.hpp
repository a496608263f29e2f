#pragma once
// The sending side of a server's TLS connection on a non-blocking socket.
// OpenSSL's records gather here and leave in one send when OpenSSL flushes, so
// a flight of handshake messages is one send; the TLS 1.3 session ticket that
// follows the handshake is held for the next flush, so it leaves with the
// answer, and an answer leaves with the close notice after it. The phone gets
// the same bytes in the same order, in fewer segments.
#include <cstddef>
#include <string>

#include <openssl/ssl.h>

namespace orlen {

class TLSSendBuffer {
public:
    TLSSendBuffer() = default;
    TLSSendBuffer(const TLSSendBuffer&) = delete;
    TLSSendBuffer& operator=(const TLSSendBuffer&) = delete;

    // Makes this buffer `ssl`'s writer, sending on `fd`. The buffer must
    // outlive every OpenSSL call on `ssl`. False when OpenSSL could not make
    // the BIO.
    bool attach(SSL* ssl, int fd);

    enum class Sent { all, wouldBlock, failed };
    // Sends what is held (errno is set on failure).
    Sent send();

private:
    static int write(BIO* bio, const char* data, int length);
    static long control(BIO* bio, int command, long number, void* pointer);
    static BIO_METHOD* method();

    SSL* ssl_ = nullptr;
    int fd_ = -1;
    std::string held_;
    std::size_t sent_ = 0;
};

}  // namespace orlen
