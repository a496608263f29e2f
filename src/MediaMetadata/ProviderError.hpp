#pragma once
// The failure of an outside-service client: a kind, its payload (a text, or
// the HTTP status for `http`) and the fixed description the client words for
// it. `Words` names the client's kinds (`enum class Kind`, with at least
// network, http and decode) and words them (`static std::string
// describe(Kind, const std::string& text, int status)`).
#include <exception>
#include <string>
#include <utility>

namespace orlen {

template <class Words>
class ProviderError : public std::exception {
public:
    using Kind = typename Words::Kind;

    ProviderError(Kind kind, std::string text, int status)
        : kind_(kind), text_(std::move(text)), status_(status), description_(Words::describe(kind_, text_, status_)) {}
    static ProviderError network(std::string text) { return {Kind::network, std::move(text), 0}; }
    static ProviderError http(int status) { return {Kind::http, {}, status}; }
    static ProviderError decode(std::string text) { return {Kind::decode, std::move(text), 0}; }

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    int status() const { return status_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    bool operator==(const ProviderError& o) const {
        return kind_ == o.kind_ && text_ == o.text_ && status_ == o.status_;
    }

private:
    Kind kind_;
    std::string text_;
    int status_;
    std::string description_;
};

}  // namespace orlen
