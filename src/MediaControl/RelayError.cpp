/*
 * Builds the message once, in the constructor, so that what() can return a pointer into the object
 * without allocating or throwing.
 */
#include "MediaControl/RelayError.hpp"

namespace orlen {

RelayError::RelayError(Kind kind, int status, std::optional<std::string> code)
    : kind_(kind), status_(status), code_(std::move(code)) {
    switch (kind_) {
    case Kind::relay:
        text_ = "the relay answered HTTP " + std::to_string(status_);
        // Status 404 with code "gone" ends in "HTTP 404 (gone)".
        if (code_) text_ += " (" + *code_ + ")";
        break;
    case Kind::unopenable: text_ = "the sealed value does not open"; break;
    case Kind::malformed: text_ = "the opened value is not the expected record"; break;
    }
}

}  // namespace orlen
