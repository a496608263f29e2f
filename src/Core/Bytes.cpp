/*
 * Fills a vector from RAND_bytes, aborting on failure so zeroed bytes never pass as random.
 */
#include "Core/Bytes.hpp"

#include <cstdlib>

#include <openssl/rand.h>

namespace orlen {

Bytes randomBytes(std::size_t count) {
    Bytes out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) std::abort();
    return out;
}

}  // namespace orlen
