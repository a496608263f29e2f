#pragma once
// The receiving side of a server's TLS connection: OpenSSL reads what the
// connection has already received, and the connection receives only when
// OpenSSL has asked for more than there is. The connection's own reads tell
// its event loop how much the socket held, so a wait for more data needs no
// extra call to find the socket empty or to ask for readiness again.
#include <cstddef>
#include <memory>

#include <openssl/ssl.h>

namespace orlen {

class TLSReceiveBuffer {
public:
    TLSReceiveBuffer() = default;
    TLSReceiveBuffer(const TLSReceiveBuffer&) = delete;
    TLSReceiveBuffer& operator=(const TLSReceiveBuffer&) = delete;

    // Makes this buffer `ssl`'s reader. The buffer must outlive every OpenSSL
    // call on `ssl`. False when OpenSSL could not make the BIO.
    bool attach(SSL* ssl);

    // Room for the next receive (at most `size` bytes), then how many came.
    char* space(std::size_t size);
    void received(std::size_t count);
    // The peer has closed its sending side: OpenSSL reads the end once the
    // bytes held are read.
    void ended() { ended_ = true; }

private:
    static int read(BIO* bio, char* data, int length);
    static long control(BIO* bio, int command, long number, void* pointer);
    static BIO_METHOD* method();

    // Not zeroed when it grows: only what a receive filled is read.
    std::unique_ptr<char[]> held_;
    std::size_t room_ = 0;    // held_'s size
    std::size_t read_ = 0;    // held_[read_, filled_) is still to be read
    std::size_t filled_ = 0;
    bool ended_ = false;
};

}  // namespace orlen
