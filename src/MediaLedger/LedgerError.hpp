#pragma once
// The ledger module's refusal. Its description is the sentence a user reads.
#include <exception>
#include <string>

namespace orlen {

class LedgerError : public std::exception {
public:
    enum class Kind { unknownFormat, malformedOp, duplicateOpID, corrupt };

    static LedgerError unknownFormat(std::string format);
    // The same refusal for the account envelope's own format tag.
    static LedgerError unknownEnvelopeFormat(std::string format);
    static LedgerError malformedOp(std::string id, std::string reason);
    static LedgerError duplicateOpID(std::string id);
    static LedgerError corrupt(std::string detail);

    Kind kind() const { return kind_; }
    // The format found, the op id, the repeated id or the corrupt detail.
    const std::string& subject() const { return subject_; }
    const std::string& reason() const { return reason_; }  // malformedOp only
    bool isEnvelope() const { return envelope_; }

    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const LedgerError& other) const {
        return kind_ == other.kind_ && subject_ == other.subject_ && reason_ == other.reason_ &&
               envelope_ == other.envelope_;
    }

private:
    LedgerError(Kind kind, std::string subject, std::string reason, bool envelope);
    Kind kind_;
    std::string subject_;
    std::string reason_;
    bool envelope_ = false;
    std::string description_;
};

}  // namespace orlen
