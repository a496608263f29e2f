/*
 * Feeds OpenSSL from memory: the connection writes received bytes at space(), reports them with
 * received(), and OpenSSL takes them through read(). Bytes between read_ and filled_ are waiting,
 * and both offsets return to zero once they meet. Growing moves the storage, so a pointer from
 * space() holds only until the next call.
 */
#include "ControlNetwork/TLSReceiveBuffer.hpp"

#include <algorithm>
#include <cstring>

#include "ControlNetwork/TLSBufferBIO.hpp"

namespace orlen {

BIO_METHOD* TLSReceiveBuffer::method() {
    static BIO_METHOD* const made = TLSBufferBIO::kind(
        "control receive buffer", {.read = &TLSReceiveBuffer::read, .control = &TLSReceiveBuffer::control});
    return made;
}

bool TLSReceiveBuffer::attach(SSL* ssl) {
    BIO* reader = TLSBufferBIO::make(method(), this);
    if (!reader) return false;
    // The SSL takes ownership of the BIO and frees it; this buffer is not freed with it.
    SSL_set0_rbio(ssl, reader);
    return true;
}

char* TLSReceiveBuffer::space(std::size_t size) {
    if (read_ == filled_) read_ = filled_ = 0;
    // With 100 bytes filled, room for 120 and size 50, a block of 150 replaces the old one.
    if (room_ < filled_ + size) {
        auto grown = std::make_unique_for_overwrite<char[]>(filled_ + size);
        if (filled_ > 0) std::memcpy(grown.get(), held_.get(), filled_);
        held_ = std::move(grown);
        room_ = filled_ + size;
    }
    return held_.get() + filled_;
}

void TLSReceiveBuffer::received(std::size_t count) { filled_ += count; }

int TLSReceiveBuffer::read(BIO* bio, char* data, int length) {
    BIO_clear_retry_flags(bio);
    auto* self = static_cast<TLSReceiveBuffer*>(BIO_get_data(bio));
    if (length <= 0) return 0;
    const std::size_t available = self->filled_ - self->read_;
    // Empty is not the end: -1 with the retry flag makes OpenSSL report that it wants more data,
    // while 0 after ended() means end of stream.
    if (available == 0) {
        if (self->ended_) return 0;
        BIO_set_retry_read(bio);
        return -1;
    }
    const std::size_t count = std::min(available, static_cast<std::size_t>(length));
    std::memcpy(data, self->held_.get() + self->read_, count);
    self->read_ += count;
    return static_cast<int>(count);
}

long TLSReceiveBuffer::control(BIO* bio, int command, long, void*) {
    auto* self = static_cast<TLSReceiveBuffer*>(BIO_get_data(bio));
    switch (command) {
    case BIO_CTRL_PENDING: return static_cast<long>(self->filled_ - self->read_);
    case BIO_CTRL_EOF: return self->ended_ && self->read_ == self->filled_ ? 1 : 0;
    case BIO_CTRL_FLUSH: return 1;
    default: return 0;
    }
}

}  // namespace orlen
