#pragma once
// What opening a sealed relay value, and the phone's exchange through the
// relay, report. Thrown; compares equal by case and payload.
#include <exception>
#include <optional>
#include <string>

namespace orlen {

class RelayError final : public std::exception {
public:
    enum class Kind {
        relay,        // the relay answered with an HTTP status other than 200
        unopenable,   // too short, or does not authenticate under the key and associated data
        malformed,    // authenticates but is not the expected record; or an answer that is not HTTP
    };

    static RelayError relay(int status, std::optional<std::string> code = std::nullopt) {
        return RelayError(Kind::relay, status, std::move(code));
    }
    static RelayError unopenable() { return RelayError(Kind::unopenable, 0, std::nullopt); }
    static RelayError malformed() { return RelayError(Kind::malformed, 0, std::nullopt); }

    Kind kind() const { return kind_; }
    // The relay's HTTP status (relay case only; 0 otherwise).
    int status() const { return status_; }
    // The "error" member of the relay's JSON answer, when it had one.
    const std::optional<std::string>& code() const { return code_; }

    const char* what() const noexcept override { return text_.c_str(); }

    bool operator==(const RelayError& other) const {
        return kind_ == other.kind_ && status_ == other.status_ && code_ == other.code_;
    }

private:
    RelayError(Kind kind, int status, std::optional<std::string> code);

    Kind kind_;
    int status_;
    std::optional<std::string> code_;
    std::string text_;
};

}  // namespace orlen
