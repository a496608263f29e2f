/*
 * Reads, checks, orders and writes ledger operations. Reading insists only on id, dev, at and op;
 * validate() then applies the rules of each kind, so an op that was read well can still be
 * refused. Ledger order goes by time, device, counter and op id, and the counter is parsed out of
 * the id because the op has no field for it. Ops compared through prepared keys and through stamps
 * follow the same steps, which have to stay in agreement.
 */
#include "MediaLedger/LedgerOp.hpp"

#include <charconv>
#include <limits>

#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"
#include "MediaLedger/LedgerError.hpp"

namespace orlen {
namespace {

// Kept in mind by the ledger's memory budget: a held op is this and 32 bytes.
static_assert(sizeof(LedgerOp) <= 216);

// validate() refuses this very value, so one can be added to an accepted counter without overflow.
constexpr std::int64_t kMaxCounter = std::numeric_limits<std::int64_t>::max();

// Ids the legacy Up Next import gives its operations ("migrate-1399",
// "migrate-seen-1399", "migrate-watch-<key>-<day>"); they do not carry the
// device's counter.
bool isLegacyImportID(std::string_view id) { return id.starts_with("migrate-"); }

// Accepts ASCII digits only and refuses empty text, so callers can do arithmetic on the characters
// or read a number from them afterwards.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Needs two characters already known to be digits: "07" gives 0 * 10 + 7 = 7.
int twoDigits(std::string_view t) { return (t[0] - '0') * 10 + (t[1] - '0'); }

// A JSON null leaves the field empty, the same state as a member that was not there; the overloads
// differ only in the kind of optional they fill.
void readOptionalString(JsonCursor& c, std::optional<std::string>& out) {
    if (c.takeNull()) out.reset();
    else out.emplace(c.readStringView());
}
template <std::size_t Bytes>
void readOptionalString(JsonCursor& c, OptionalText<Bytes>& out) {
    if (c.takeNull()) out.reset();
    else out.emplace(c.readStringView());
}
void readOptionalString(JsonCursor& c, BoxedOptional<std::string>& out) {
    if (c.takeNull()) out.reset();
    else out.emplace(c.readStringView());
}
std::optional<std::int64_t> readOptionalInt(JsonCursor& c) {
    if (c.takeNull()) return std::nullopt;
    return c.readInt();
}
std::optional<std::vector<std::string>> readOptionalStrings(JsonCursor& c) {
    if (c.takeNull()) return std::nullopt;
    return c.readStrings();
}

// The index of an operation's member name in declaration order, or -1.
int fieldIndex(std::string_view key) {
    using namespace std::string_view_literals;
    // The length narrows the choice, so a key is compared with at most four names: "seconds" has 7
    // characters, is not "channel" and gives 9. The results are positions in readInto's names
    // table and the case labels of its switch, so the three must be changed together.
    switch (key.size()) {
    case 1: return key == "s"sv ? 6 : key == "e"sv ? 7 : -1;
    case 2: return key == "id"sv ? 0 : key == "at"sv ? 2 : key == "op"sv ? 3 : -1;
    case 3: return key == "dev"sv ? 1 : key == "url"sv ? 8 : key == "day"sv ? 10 : key == "key"sv ? 13 : -1;
    case 4: return key == "show"sv ? 4 : key == "seed"sv ? 15 : -1;
    case 5: return key == "order"sv ? 11 : key == "value"sv ? 14 : -1;
    case 6: return key == "hidden"sv ? 12 : -1;
    case 7: return key == "channel"sv ? 5 : key == "seconds"sv ? 9 : -1;
    default: return -1;
    }
}

}  // namespace

// These words are the "op" values in the JSON, and ledgerOpKindFrom searches through them too, so
// changing one changes both writing and reading.
const char* toString(LedgerOpKind kind) {
    switch (kind) {
    case LedgerOpKind::follow: return "follow";
    case LedgerOpKind::unfollow: return "unfollow";
    case LedgerOpKind::seen: return "seen";
    case LedgerOpKind::watch: return "watch";
    case LedgerOpKind::reorder: return "reorder";
    case LedgerOpKind::pref: return "pref";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

// The match is exact, case included. An unknown word gives nullopt, which readInto turns into a
// failed read.
std::optional<LedgerOpKind> ledgerOpKindFrom(std::string_view text) {
    for (auto kind : kAllLedgerOpKinds)
        if (text == toString(kind)) return kind;
    return std::nullopt;
}

// ---- JSONValue and FollowedShowSeed ----

void JSONValue::write(JsonTextWriter& w) const {
    // The variant has three alternatives, so once text and number are ruled out the Boolean can be
    // dereferenced.
    if (auto s = asString()) w.string(*s);
    else if (auto n = asNumber()) w.number(*n);
    else w.boolean(*asBool());
}

JSONValue JSONValue::read(JsonCursor& c) {
    switch (c.peek()) {
    case JsonCursor::Kind::boolean: return boolean(c.readBool());
    case JsonCursor::Kind::number: return number(c.readDouble());
    case JsonCursor::Kind::string: return string(c.readString());
    // Nulls, arrays and objects end here. A null "value" member of an op does not, since readInto
    // takes it before calling this.
    default: c.fail("pref value must be a string, a number or a bool");
    }
}

void FollowedShowSeed::write(JsonTextWriter& w) const {
    // The members go out in alphabetical order. The optional posterPath comes last and brings its
    // own comma.
    w.raw('{');
    w.key("addedHow");
    w.string(addedHow);
    w.raw(',');
    w.key("channelID");
    w.string(channelID);
    w.raw(',');
    w.key("name");
    w.string(name);
    if (posterPath) {
        w.raw(',');
        w.key("posterPath");
        w.string(*posterPath);
    }
    w.raw('}');
}

FollowedShowSeed FollowedShowSeed::read(JsonCursor& c) {
    FollowedShowSeed seed;
    // Flags record which members were present, because an empty string is accepted as a value and
    // could not be told from a missing one. posterPath has no flag: it may be absent or null.
    bool hasName = false, hasChannel = false, hasHow = false;
    c.beginObject();
    bool first = true;
    std::string_view key;
    while (c.nextKey(first, key)) {
        if (key == "name") { c.pushKey("name"); seed.name = c.readString(); hasName = true; }
        else if (key == "channelID") { c.pushKey("channelID"); seed.channelID = c.readString(); hasChannel = true; }
        else if (key == "addedHow") { c.pushKey("addedHow"); seed.addedHow = c.readString(); hasHow = true; }
        else if (key == "posterPath") { c.pushKey("posterPath"); readOptionalString(c, seed.posterPath); }
        else { c.skipValue(); continue; }
        c.pop();
    }
    if (!hasName) c.fail("missing key \"name\"");
    if (!hasChannel) c.fail("missing key \"channelID\"");
    if (!hasHow) c.fail("missing key \"addedHow\"");
    return seed;
}

// ---- LedgerOp ----

LedgerOp LedgerOp::make(std::string id, std::string dev, std::int64_t at, LedgerOpKind op, LedgerOpFields f) {
    // Nothing is checked while the fields are moved over, so an op made here can still fail
    // validate().
    LedgerOp o;
    o.id = std::move(id);
    o.dev = std::move(dev);
    o.at = at;
    o.op = op;
    o.show = f.show;
    o.channel = std::move(f.channel);
    o.s = f.s;
    o.e = f.e;
    o.url = std::move(f.url);
    o.seconds = f.seconds;
    o.day = std::move(f.day);
    o.order = std::move(f.order);
    o.hidden = std::move(f.hidden);
    o.key = std::move(f.key);
    o.value = std::move(f.value);
    o.seed = std::move(f.seed);
    return o;
}

void LedgerOp::validate() const {
    // This throws each time it is called, so a later line may dereference an optional that an
    // earlier line found present. The order of the tests matters for that reason.
    auto refuse = [this](std::string reason) { throw LedgerError::malformedOp(id, std::move(reason)); };
    if (id.empty()) refuse("empty id");
    if (dev.empty()) refuse("empty dev");
    if (at < 0) refuse("at must be a non-negative unix timestamp, got " + std::to_string(at));
    // An id names its own device's counter, so that no op can take the id the
    // device will mint next; only the legacy import's ids are of other forms.
    const std::int64_t count = counter();
    if (!isLegacyImportID(id)) {
        // The split is at the last dash, so a device id may contain dashes itself: "living-tv-7"
        // belongs to dev "living-tv" with counter 7. "living-tv-0" is refused, as is an id whose
        // tail is not a number, since both have a count of 0.
        auto dash = id.rfind('-');
        if (dash == std::string::npos || count < 1 || !unicode::equivalent(std::string_view(id).substr(0, dash), dev))
            refuse("id must be its dev, \"-\" and a counter of at least 1");
    }
    // Stands outside the block above so that it covers the import's ids as well.
    if (count == kMaxCounter) refuse("counter must be below " + std::to_string(kMaxCounter));
    // Absent and empty count alike for channel and key, whereas a reorder's list only has to be
    // present and may be empty.
    auto missingText = [](const auto& t) { return !t || t->empty(); };
    switch (op) {
    case LedgerOpKind::follow:
        if (!show) refuse("follow needs show");
        break;
    case LedgerOpKind::unfollow:
        if (!show) refuse("unfollow needs show");
        break;
    case LedgerOpKind::seen:
        if (!show) refuse("seen needs show");
        if (s && *s < 0) refuse("season must be >= 0");
        // One of the three is enough, so a url alone will do. Season 0 and episode 0 are valid
        // numbers.
        if (!s && !e && !url) refuse("seen needs at least one of s, e, url");
        if (e && *e < 0) refuse("episode must be >= 0");
        break;
    case LedgerOpKind::watch:
        if (missingText(channel)) refuse("watch needs channel");
        if (missingText(key)) refuse("watch needs key (the normalized title)");
        if (!day) refuse("watch needs day");
        // Must follow the presence test above, as it dereferences day.
        if (!isDayString(*day)) refuse("day must be yyyy-MM-dd, got \"" + day->str() + "\"");
        if (!seconds) refuse("watch needs seconds");
        if (*seconds < 0) refuse("seconds must be >= 0");
        break;
    case LedgerOpKind::reorder:
        if (!order) refuse("reorder needs order");
        break;
    case LedgerOpKind::pref:
        if (missingText(key)) refuse("pref needs key");
        if (!value) refuse("pref needs value");
        break;
    }
}

// Gives the number after the last dash, or 0 where there is none to read: "tv-12" gives 12 and
// "tv" gives 0. An import id that ends in a day gives its last part, so "-2024-05-01" yields 1.
std::int64_t LedgerOp::counterOf(std::string_view id) {
    auto dash = id.rfind('-');
    if (dash == std::string_view::npos) return 0;
    std::string_view tail = id.substr(dash + 1);
    // std::from_chars does not accept a leading plus, so one is removed first.
    if (!tail.empty() && tail[0] == '+') tail.remove_prefix(1);
    // std::from_chars would stop quietly at the first other character and read "12x" as 12; here
    // such a tail counts as no number.
    if (!allDigits(tail)) return 0;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), value);
    // A number too large for 64 bits also becomes 0, which validate() refuses for ids outside the
    // import's forms.
    if (ec != std::errc() || end != tail.data() + tail.size()) return 0;
    return value;
}

bool LedgerOrderKey::before(const LedgerOp& a, const LedgerOrderKey& ka, const LedgerOp& b,
                            const LedgerOrderKey& kb) {
    // Each key must belong to the op passed beside it, because the op's own texts are handed to
    // the key again for the comparison.
    if (ka.at != kb.at) return ka.at < kb.at;
    int devs = ka.dev.key(a.dev).compare(kb.dev.key(b.dev));
    if (devs != 0) return devs < 0;
    // Counters compare as numbers, so "tv-9" comes before "tv-10", which a comparison of the texts
    // would reverse.
    if (ka.counter != kb.counter) return ka.counter < kb.counter;
    // Decides between ids with equal counters, such as "migrate-1399" and "migrate-seen-1399",
    // both 1399. For equal ids neither op is before the other, as a strict order for sorting
    // requires.
    return ka.id.key(a.id).compare(kb.id.key(b.id)) < 0;
}

namespace {

// Ledger order on the four things that decide it: the time, the NFC device id,
// the counter, the NFC op id.
bool orderedBy(std::int64_t atA, std::string_view devA, std::int64_t counterA, std::string_view idA,
               std::int64_t atB, std::string_view devB, std::int64_t counterB, std::string_view idB) {
    // Has to take the same steps as LedgerOrderKey::before, or stamps would order differently from
    // the ops they came from.
    if (atA != atB) return atA < atB;
    int devs = unicode::compare(devA, devB);
    if (devs != 0) return devs < 0;
    if (counterA != counterB) return counterA < counterB;
    return unicode::compare(idA, idB) < 0;
}

}  // namespace

bool LedgerStamp::before(const LedgerStamp& a, const LedgerStamp& b) {
    return orderedBy(a.at, a.dev, a.counter, a.id, b.at, b.dev, b.counter, b.id);
}

bool LedgerStamp::before(const LedgerStamp& a, const LedgerOp& b) {
    // The op's counter is parsed from its id on each call, while the stamp brings its own along.
    return orderedBy(a.at, a.dev, a.counter, a.id, b.at, b.dev, b.counter(), b.id);
}

bool LedgerStamp::before(const LedgerOp& a, const LedgerStamp& b) {
    return orderedBy(a.at, a.dev, a.counter(), a.id, b.at, b.dev, b.counter, b.id);
}

bool LedgerOp::ordered(const LedgerOp& a, const LedgerOp& b) {
    // Builds two keys for a single comparison; code that compares the same ops repeatedly can keep
    // their keys and call LedgerOrderKey::before itself.
    return LedgerOrderKey::before(a, LedgerOrderKey(a), b, LedgerOrderKey(b));
}

bool LedgerOp::isDayString(std::string_view text) {
    // The length test comes first because the fixed positions below depend on it.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    std::string_view year = text.substr(0, 4), month = text.substr(5, 2), day = text.substr(8, 2);
    if (!allDigits(year) || !allDigits(month) || !allDigits(day)) return false;
    // For "2024-05-09" this is 2 * 1000 + 0 * 100 + 24 = 2024, with month 5 and day 9.
    int y = (year[0] - '0') * 1000 + (year[1] - '0') * 100 + twoDigits(year.substr(2));
    int m = twoDigits(month), d = twoDigits(day);
    return y >= 1970 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

void LedgerOp::write(JsonTextWriter& w) const {
    // The order of these lines is the alphabetical order of the member names, and a new field has
    // to be put in its place among them. "at" sorts first and is written for every op, so each
    // later member can begin with a comma. Absent fields are left out instead of being written as
    // null.
    w.raw("{\"at\":");
    w.integer(at);
    if (channel) { w.raw(",\"channel\":"); w.string(*channel); }
    if (day) { w.raw(",\"day\":"); w.string(*day); }
    w.raw(",\"dev\":");
    w.string(dev);
    if (e) { w.raw(",\"e\":"); w.integer(*e); }
    if (hidden) { w.raw(",\"hidden\":"); w.strings(*hidden); }
    w.raw(",\"id\":");
    w.string(id);
    if (key) { w.raw(",\"key\":"); w.string(*key); }
    w.raw(",\"op\":");
    w.string(toString(op));
    if (order) { w.raw(",\"order\":"); w.strings(*order); }
    if (s) { w.raw(",\"s\":"); w.integer(*s); }
    if (seconds) { w.raw(",\"seconds\":"); w.integer(*seconds); }
    if (seed) { w.raw(",\"seed\":"); seed->write(w); }
    if (show) { w.raw(",\"show\":"); w.integer(*show); }
    if (url) { w.raw(",\"url\":"); w.string(*url); }
    if (value) { w.raw(",\"value\":"); value->write(w); }
    w.raw('}');
}

std::string LedgerOp::json() const {
    std::string out;
    JsonTextWriter w(out);
    write(w);
    return out;
}

LedgerOp LedgerOp::read(JsonCursor& c) {
    LedgerOp o;
    // The op is fresh, as readInto requires: members missing from the JSON leave their fields
    // untouched.
    readInto(c, o);
    return o;
}

void LedgerOp::readInto(JsonCursor& c, LedgerOp& o) {
    // A new op already holds at 0 and the kind follow, which look like real values, so presence is
    // tracked separately.
    bool hasID = false, hasDev = false, hasAt = false, hasOp = false;
    c.beginObject();
    bool first = true;
    std::string_view key;
    while (c.nextKey(first, key)) {
        // The member names are fixed literals so the error path can name them.
        static constexpr const char* names[] = {"id", "dev", "at", "op", "show", "channel", "s", "e",
                                                "url", "seconds", "day", "order", "hidden", "key", "value", "seed"};
        int which = fieldIndex(key);
        // Unknown members are skipped before a key is pushed, so the continue must bypass the pop
        // at the end of the loop.
        if (which < 0) { c.skipValue(); continue; }
        c.pushKey(names[which]);
        switch (which) {
        case 0: o.id.assign(c.readStringView()); hasID = true; break;
        case 1: o.dev.assign(c.readStringView()); hasDev = true; break;
        case 2: o.at = c.readInt(); hasAt = true; break;
        case 3: {
            auto kind = ledgerOpKindFrom(c.readStringView());
            // Unlike an unknown member, an unknown kind fails the whole read.
            if (!kind) c.fail("unknown op kind");
            o.op = *kind;
            hasOp = true;
            break;
        }
        case 4: o.show = readOptionalInt(c); break;
        case 5: readOptionalString(c, o.channel); break;
        case 6: o.s = readOptionalInt(c); break;
        case 7: o.e = readOptionalInt(c); break;
        case 8: readOptionalString(c, o.url); break;
        case 9: o.seconds = readOptionalInt(c); break;
        case 10: readOptionalString(c, o.day); break;
        case 11: o.order = readOptionalStrings(c); break;
        case 12: o.hidden = readOptionalStrings(c); break;
        case 13: readOptionalString(c, o.key); break;
        case 14:
            // Null reads as absent, so a pref with a null value gets through here and is refused
            // by validate().
            if (c.takeNull()) o.value.reset();
            else o.value = JSONValue::read(c);
            break;
        case 15:
            if (c.takeNull()) o.seed.reset();
            else o.seed = FollowedShowSeed::read(c);
            break;
        }
        c.pop();
    }
    // Members may come in any order, so absence is known only after the loop. Only presence is
    // tested: an empty id passes here and fails in validate().
    if (!hasID) c.fail("missing key \"id\"");
    if (!hasDev) c.fail("missing key \"dev\"");
    if (!hasAt) c.fail("missing key \"at\"");
    if (!hasOp) c.fail("missing key \"op\"");
}

}  // namespace orlen
