/*
 * Collects the records OpenSSL writes and passes them to the socket when OpenSSL flushes or send()
 * is called. held_ keeps the bytes and sent_ counts those at its front already gone, so an
 * interrupted send resumes where it stopped. attach() must come first, since flushing uses ssl_
 * and fd_.
 */
#include "ControlNetwork/TLSSendBuffer.hpp"

#include <cerrno>
#include <string_view>

#include "ControlNetwork/TLSBufferBIO.hpp"
#include "Platform/SocketPair.hpp"

namespace orlen {

BIO_METHOD* TLSSendBuffer::method() {
    static BIO_METHOD* const made =
        TLSBufferBIO::kind("control send buffer", {.write = &TLSSendBuffer::write, .control = &TLSSendBuffer::control});
    return made;
}

bool TLSSendBuffer::attach(SSL* ssl, int fd) {
    BIO* writer = TLSBufferBIO::make(method(), this);
    if (!writer) return false;
    ssl_ = ssl;
    fd_ = fd;
    SSL_set0_wbio(ssl, writer);
    return true;
}

int TLSSendBuffer::write(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    auto* self = static_cast<TLSSendBuffer*>(BIO_get_data(bio));
    if (length <= 0) return 0;
    // Storage is reused only when nothing is unsent; otherwise new records go behind the
    // remainder, keeping their order.
    if (self->sent_ == self->held_.size()) {
        self->held_.clear();
        self->sent_ = 0;
    }
    self->held_.append(data, static_cast<std::size_t>(length));
    return length;
}

long TLSSendBuffer::control(BIO* bio, int command, long, void*) {
    auto* self = static_cast<TLSSendBuffer*>(BIO_get_data(bio));
    switch (command) {
    case BIO_CTRL_FLUSH: {
        BIO_clear_retry_flags(bio);
        // The ticket is not something the phone waits for: it goes with the
        // answer rather than in a segment of its own.
        if (SSL_version(self->ssl_) == TLS1_3_VERSION && SSL_get_state(self->ssl_) == TLS_ST_SW_SESSION_TICKET)
            return 1;
        switch (self->send()) {
        case Sent::all: return 1;
        // The retry flag tells OpenSSL to repeat the flush once the socket is writable, rather
        // than treat -1 as fatal.
        case Sent::wouldBlock: BIO_set_retry_write(bio); return -1;
        case Sent::failed: return -1;
        }
        return -1;
    }
    case BIO_CTRL_WPENDING:
        return static_cast<long>(self->held_.size() - self->sent_);
    default:
        return 0;
    }
}

TLSSendBuffer::Sent TLSSendBuffer::send() {
    SocketPair::Sent out = SocketPair::sendAll(fd_, std::string_view(held_).substr(sent_));
    // Counted before the error check: if 300 of 1000 bytes leave before EAGAIN, the next send
    // starts at byte 300.
    sent_ += out.bytes;
    if (out.error == 0) {
        held_.clear();
        sent_ = 0;
        return Sent::all;
    }
    errno = out.error;
    return out.error == EAGAIN || out.error == EWOULDBLOCK ? Sent::wouldBlock : Sent::failed;
}

}  // namespace orlen
