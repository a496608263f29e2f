/*
 * Builds the ledger's errors: the factories pass a kind and its texts to the private constructor,
 * which composes the sentence once, so that what() only has to point into a stored string.
 */
#include "MediaLedger/LedgerError.hpp"

namespace orlen {

LedgerError::LedgerError(Kind kind, std::string subject, std::string reason, bool envelope)
    : kind_(kind), subject_(std::move(subject)), reason_(std::move(reason)), envelope_(envelope) {
    // The switch reads the members because the parameters have been moved from by now.
    switch (kind_) {
    case Kind::unknownFormat:
        // The expected tags are spelled out here and must change together with the kFormat
        // constants.
        description_ = envelope_ ? "unknown envelope format \"" + subject_ + "\" (expected \"orlenenv1\")"
                                 : "unknown ledger format \"" + subject_ + "\" (expected \"orlenledger2\")";
        break;
    case Kind::malformedOp:
        description_ = "malformed op \"" + subject_ + "\": " + reason_;
        break;
    case Kind::duplicateOpID:
        description_ = "duplicate op id \"" + subject_ + "\" in one document";
        break;
    case Kind::corrupt:
        description_ = "corrupt blob: " + subject_;
        break;
    }
}

LedgerError LedgerError::unknownFormat(std::string format) {
    return LedgerError(Kind::unknownFormat, std::move(format), {}, false);
}
LedgerError LedgerError::unknownEnvelopeFormat(std::string format) {
    // Shares its kind with unknownFormat, so only isEnvelope() and the wording tell the two apart.
    return LedgerError(Kind::unknownFormat, std::move(format), {}, true);
}
LedgerError LedgerError::malformedOp(std::string id, std::string reason) {
    return LedgerError(Kind::malformedOp, std::move(id), std::move(reason), false);
}
LedgerError LedgerError::duplicateOpID(std::string id) {
    return LedgerError(Kind::duplicateOpID, std::move(id), {}, false);
}
LedgerError LedgerError::corrupt(std::string detail) {
    return LedgerError(Kind::corrupt, std::move(detail), {}, false);
}

}  // namespace orlen
