// libFuzzer target: the control server's connection table driven by a script
// of connections accepted, handshakes done, bytes, complete heads, closes,
// signed requests and the passing of time, from up to 64 addresses. After
// every step the table must hold what the script says is open, keep its
// bounds, and every place it made must have been taken from the lowest rank
// there was: an answered connection whenever one was open, else never a
// connection at work, never one of a better-standing address than the
// newcomer's, and never a paired device's connection (its handshake done, its
// address signed within 10 minutes) while a connection of an address with no
// history waited.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>

#include "ControlNetwork/ControlSessionTable.hpp"
#include "../../support/FuzzScript.hpp"

using namespace orlen;
using Table = ControlSessionTable;
using Verdict = Table::Admission::Verdict;

namespace {

struct Open {
    std::string address;
    bool established;
    bool atWork = false;
    bool answered = false;
};

// The rank the table must respect: 0 no history, 1 lapsed, 2 a paired
// device's connection in its handshake, 3 a paired device's established one.
int rankOf(Table::Standing standing, bool established) {
    if (standing == Table::Standing::trusted) return established ? 3 : 2;
    return static_cast<int>(standing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::FuzzScript script{data, size};
    Table::Bounds bounds{1 + script.next() % 40u, 1 + script.next() % 10u};
    Table table(bounds);
    Table::Time now = Table::Time{} + std::chrono::hours(1);
    std::map<Table::Id, Open> open;
    std::map<std::string, Table::Time> signedAt;

    auto standing = [&](const std::string& address) {
        auto it = signedAt.find(address);
        if (it == signedAt.end()) return Table::Standing::unknown;
        return now - it->second <= Table::trustedFor ? Table::Standing::trusted : Table::Standing::lapsed;
    };
    auto pick = [&](std::uint8_t b) -> Table::Id {
        if (open.empty()) return 0;  // no such id: the table must ignore it
        auto it = open.begin();
        std::advance(it, b % open.size());
        return it->first;
    };

    while (!script.done()) {
        const std::uint8_t op = script.next();
        const std::uint8_t arg = script.next();
        switch (op % 7) {
        case 0: {  // accepted
            const std::string address = "10.0.0." + std::to_string(arg % 64);
            const bool established = (op & 0x80) != 0;
            std::size_t fromAddress = 0;
            for (auto& [id, o] : open) fromAddress += o.address == address;
            const auto newcomer = standing(address);
            Table::Admission a = table.admit(address, established, now);
            if (a.verdict == Verdict::tooManyFromAddress) {
                if (fromAddress < bounds.perAddress) __builtin_trap();
                break;
            }
            if (fromAddress >= bounds.perAddress) __builtin_trap();
            bool anyAnswered = false;
            for (auto& [id, o] : open) anyAnswered = anyAnswered || o.answered;
            if (a.verdict != Verdict::admitted) {
                if (open.size() < bounds.total || anyAnswered) __builtin_trap();
                for (auto& [id, o] : open) {
                    if (o.atWork) continue;
                    if (a.verdict == Verdict::allAtWork) __builtin_trap();
                    if (standing(o.address) <= newcomer) __builtin_trap();  // it could have gone
                }
                break;
            }
            if (a.displaced) {
                auto victim = open.find(*a.displaced);
                if (open.size() < bounds.total || victim == open.end()) __builtin_trap();
                if (a.displacedAnswered != victim->second.answered || anyAnswered != victim->second.answered)
                    __builtin_trap();
                // An answered one goes whatever the standings (the model does
                // not tell which answered one is oldest); else the ranks hold.
                if (!victim->second.answered) {
                    if (victim->second.atWork) __builtin_trap();
                    const auto victimStanding = standing(victim->second.address);
                    if (victimStanding > newcomer) __builtin_trap();
                    const int victimRank = rankOf(victimStanding, victim->second.established);
                    for (auto& [id, o] : open) {
                        if (o.atWork || standing(o.address) > newcomer) continue;
                        if (rankOf(standing(o.address), o.established) < victimRank) __builtin_trap();
                    }
                }
                open.erase(victim);
            } else if (open.size() >= bounds.total) {
                __builtin_trap();
            }
            if (open.contains(a.id)) __builtin_trap();
            open[a.id] = {address, established};
            break;
        }
        case 1: {
            Table::Id id = pick(arg);
            table.established(id, now);
            if (open.contains(id)) open[id].established = true;
            break;
        }
        case 2: table.progressed(pick(arg), now); break;
        case 3: {  // a complete head, or with the high bit the answer written in full
            Table::Id id = pick(arg);
            const bool answered = (op & 0x80) != 0;
            if (answered)
                table.answered(id, now);
            else
                table.atWork(id);
            if (open.contains(id)) {
                open[id].atWork = true;
                open[id].answered = open[id].answered || answered;
            }
            break;
        }
        case 4: {
            Table::Id id = pick(arg);
            table.remove(id);
            open.erase(id);
            break;
        }
        case 5: {
            const std::string address = "10.0.0." + std::to_string(arg % 64);
            table.signedFrom(address, now);
            auto [it, fresh] = signedAt.emplace(address, now);
            if (!fresh && now > it->second) it->second = now;
            break;
        }
        case 6:  // time passes: milliseconds, or minutes with the high bit
            now += (op & 0x80) ? Table::Time::duration(std::chrono::minutes(arg % 16))
                               : Table::Time::duration(std::chrono::milliseconds(arg * 7));
            break;
        }

        // The table holds exactly what is open, within its bounds.
        if (table.entries().size() != open.size() || open.size() > bounds.total) __builtin_trap();
        std::map<std::string, std::size_t> perAddress;
        for (auto& [id, o] : open) {
            auto it = table.entries().find(id);
            if (it == table.entries().end() || it->second.address != o.address ||
                it->second.established != o.established || it->second.atWork != o.atWork ||
                it->second.answered != o.answered)
                __builtin_trap();
            if (++perAddress[o.address] > bounds.perAddress) __builtin_trap();
        }
        for (auto& [address, count] : perAddress)
            if (table.fromAddress(address) != count) __builtin_trap();
        for (auto& [address, at] : signedAt)
            if (table.standing(address, now) != standing(address)) __builtin_trap();
        if (table.rememberedCount() > Table::rememberedAddresses) __builtin_trap();
    }
    return 0;
}
