/*
 * Turns an error into one line of text: a fixed prefix and the stored detail, or for too little
 * audio the seconds, where 2.04 reads "2.0 s".
 */
#include "MediaFingerprint/AudioFingerprint.hpp"
#include "MediaFingerprint/Decimals.hpp"

namespace orlen {

std::string FingerprintError::description() const {
    switch (kind_) {
        case Kind::unreadable: return "not a readable audio file: " + text_;
        case Kind::decode: return "audio decode failed: " + text_;
        case Kind::tooShort: return "only " + fixedDecimals(seconds_, 1) + " s of audio, too little to fingerprint";
        case Kind::chromaprint: return "chromaprint: " + text_;
    }
    return {};
}

}  // namespace orlen
