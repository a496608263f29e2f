/*
 * Builds OpenSSL BIO kinds from callbacks and creates BIOs that carry a pointer to their buffer,
 * which the callbacks fetch back with BIO_get_data.
 */
#include "ControlNetwork/TLSBufferBIO.hpp"

namespace orlen::TLSBufferBIO {

BIO_METHOD* kind(const char* name, Calls calls) {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, name);
    if (!m) return nullptr;
    if (calls.read) BIO_meth_set_read(m, calls.read);
    if (calls.write) BIO_meth_set_write(m, calls.write);
    BIO_meth_set_ctrl(m, calls.control);
    BIO_meth_set_create(m, [](BIO* bio) {
        // OpenSSL refuses reads and writes on a BIO not marked initialised.
        BIO_set_init(bio, 1);
        return 1;
    });
    return m;
}

BIO* make(BIO_METHOD* kind, void* owner) {
    BIO* bio = kind ? BIO_new(kind) : nullptr;
    if (bio) BIO_set_data(bio, owner);
    return bio;
}

}  // namespace orlen::TLSBufferBIO
