#pragma once
// One device-stamped operation of the watch ledger, its check, its counter, the
// ledger order and its JSON form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "MediaLedger/BoxedOptional.hpp"
#include "MediaLedger/InlineText.hpp"
#include "MediaLedger/OptionalInt.hpp"
#include "MediaLedger/UnicodeText.hpp"

namespace orlen {

class JsonCursor;
class JsonTextWriter;

enum class LedgerOpKind : std::uint8_t { follow, unfollow, seen, watch, reorder, pref };
// Every kind, in declaration order.
inline constexpr std::array<LedgerOpKind, 6> kAllLedgerOpKinds = {
    LedgerOpKind::follow, LedgerOpKind::unfollow, LedgerOpKind::seen,
    LedgerOpKind::watch, LedgerOpKind::reorder, LedgerOpKind::pref};
const char* toString(LedgerOpKind kind);
std::optional<LedgerOpKind> ledgerOpKindFrom(std::string_view text);

// A preference value: a text, a number held as a double, or a Boolean.
struct JSONValue {
    std::variant<std::string, double, bool> value;

    static JSONValue string(std::string text) { return {std::move(text)}; }
    static JSONValue number(double number) { return {number}; }
    static JSONValue boolean(bool flag) { return {flag}; }
    const std::string* asString() const { return std::get_if<std::string>(&value); }
    const double* asNumber() const { return std::get_if<double>(&value); }
    const bool* asBool() const { return std::get_if<bool>(&value); }

    void write(JsonTextWriter& writer) const;
    static JSONValue read(JsonCursor& cursor);
    bool operator==(const JSONValue&) const = default;
};

// What a follow carries about the show.
struct FollowedShowSeed {
    std::string name;
    std::string channelID;
    std::optional<std::string> posterPath;
    std::string addedHow;

    void write(JsonTextWriter& writer) const;
    static FollowedShowSeed read(JsonCursor& cursor);
    bool operator==(const FollowedShowSeed&) const = default;
};

// The twelve optional fields of an operation, as a minting call passes them.
struct LedgerOpFields {
    std::optional<std::int64_t> show = {};
    std::optional<std::string> channel = {};
    std::optional<std::int64_t> s = {};
    std::optional<std::int64_t> e = {};
    std::optional<std::string> url = {};
    std::optional<std::int64_t> seconds = {};
    std::optional<std::string> day = {};
    std::optional<std::vector<std::string>> order = {};
    std::optional<std::vector<std::string>> hidden = {};
    std::optional<std::string> key = {};
    std::optional<JSONValue> value = {};
    std::optional<FollowedShowSeed> seed = {};
};

// Ledgers hold operations by the hundred thousand and walk them end to end, so
// an operation is kept small: the numbers packed beside the kind; the ids and
// the texts a watch tick carries (the most common op by far) in place, in
// fields as wide as their usual lengths (a device id of 23 bytes and the ids it
// mints, a day of 10, channels and titles of about 20), so that an op needs no
// heap block of its own; and what other kinds carry (a seen op's url, a
// reorder's lists, a pref's value, a follow's seed) in heap blocks of their own
// that cost a pointer where absent.
struct LedgerOp {
    InlineText<32> id;
    InlineText<32> dev;
    std::int64_t at = 0;
    LedgerOpKind op = LedgerOpKind::follow;
    OptionalInt show;
    OptionalInt s;
    OptionalInt e;
    OptionalInt seconds;
    OptionalText<24> channel;
    OptionalText<24> key;
    OptionalText<16> day;
    BoxedOptional<std::string> url;
    BoxedOptional<std::vector<std::string>> order;
    BoxedOptional<std::vector<std::string>> hidden;
    BoxedOptional<JSONValue> value;
    BoxedOptional<FollowedShowSeed> seed;

    static LedgerOp make(std::string id, std::string dev, std::int64_t at, LedgerOpKind op,
                         LedgerOpFields fields = {});

    // Throws LedgerError::malformedOp for the first rule that fails.
    void validate() const;
    std::int64_t counter() const { return counterOf(id); }
    static std::int64_t counterOf(std::string_view id);
    // True when `a` comes strictly before `b` in ledger order.
    static bool ordered(const LedgerOp& a, const LedgerOp& b);
    static bool isDayString(std::string_view text);

    void write(JsonTextWriter& writer) const;
    static LedgerOp read(JsonCursor& cursor);
    static void readInto(JsonCursor& cursor, LedgerOp& op);  // `op` starts as a new LedgerOp
    std::string json() const;  // the op alone, compact, keys sorted

    bool operator==(const LedgerOp&) const = default;
};

// Which op set a value and where it stands in ledger order, without the op's
// payload: what a reader keeps of an op when it only needs to tell which of two
// came later. Two stamps order as their ops do.
struct LedgerStamp {
    std::int64_t at = 0;
    std::int64_t counter = 0;
    std::string dev;
    std::string id;

    LedgerStamp() = default;
    explicit LedgerStamp(const LedgerOp& op) : at(op.at), counter(op.counter()), dev(op.dev), id(op.id) {}
    LedgerStamp(const LedgerOp& op, std::int64_t counter) : at(op.at), counter(counter), dev(op.dev), id(op.id) {}

    // a before b in ledger order.
    static bool before(const LedgerStamp& a, const LedgerStamp& b);
    static bool before(const LedgerStamp& a, const LedgerOp& b);
    static bool before(const LedgerOp& a, const LedgerStamp& b);

    bool operator==(const LedgerStamp&) const = default;
};

// An op's place in ledger order with its texts in comparable (NFC) form.
struct LedgerOrderKey {
    std::int64_t at = 0;
    std::int64_t counter = 0;
    unicode::NfcKey dev;
    unicode::NfcKey id;

    LedgerOrderKey() = default;
    explicit LedgerOrderKey(const LedgerOp& op) : at(op.at), counter(op.counter()), dev(op.dev), id(op.id) {}
    // a before b in ledger order.
    static bool before(const LedgerOp& a, const LedgerOrderKey& ka, const LedgerOp& b, const LedgerOrderKey& kb);
};

}  // namespace orlen
