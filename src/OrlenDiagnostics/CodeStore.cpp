/*
 * Keeps the latest support codes in a JSON file that is read afresh on every call. Recording loads
 * the stored state, replaces what the new code supersedes and writes the whole document back,
 * which is how the other record survives. Loading is all or nothing, so what it returns never
 * mixes good and damaged records.
 */
#include "OrlenDiagnostics/CodeStore.hpp"

#include <cmath>

#include "Core/Json.hpp"
#include "OrlenDiagnostics/DiagCode.hpp"
#include "OrlenDiagnostics/DiagFiles.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen {

namespace {

std::optional<CodeStore::Record> recordFrom(const json::Value& v) {
    if (!v.is_object()) return std::nullopt;
    auto at = v.find("at");
    if (at == v.end() || !at->is_number() || !std::isfinite(at->get<double>())) return std::nullopt;
    auto code = json::stringMember(v, "code");
    auto reasonText = json::stringMember(v, "reason");
    if (!code || !reasonText) return std::nullopt;
    // A reason text outside the known vocabulary refuses the whole record, as a missing member
    // does.
    auto reason = DiagReason::fromRaw(*reasonText);
    if (!reason) return std::nullopt;
    return CodeStore::Record{*code, at->get<double>(), *reason};
}

json::Value recordDocument(const CodeStore::Record& r) {
    return {{"at", r.at}, {"code", r.code}, {"reason", r.reason.rawValue()}};
}

}  // namespace

std::string CodeStore::Record::display() const { return DiagCode::display(code); }

CodeStore::CodeStore(std::filesystem::path url, DiagSabotage sabotage) : url_(std::move(url)), sabotage_(sabotage) {}

CodeStore::State CodeStore::load() const {
    auto text = AtomicFile::read(url_);
    if (!text) return {};
    auto doc = json::parse(*text);
    if (!doc || !doc->is_object()) return {};
    State state;
    for (auto [key, slot] : {std::pair{"last", &state.last}, std::pair{"lastAutomatic", &state.lastAutomatic}}) {
        auto it = doc->find(key);
        // An absent or null key just leaves its slot empty; a malformed record, below, empties the
        // whole state, even a slot already filled.
        if (it == doc->end() || it->is_null()) continue;
        auto record = recordFrom(*it);
        if (!record) return {};
        *slot = std::move(*record);
    }
    return state;
}

bool CodeStore::record(const std::string& code, DiagReason reason, double at) const {
    State state = load();
    Record made{code, at, reason};
    state.last = made;
    // Other reasons carry the loaded automatic record over: an unclean exit with code A, then
    // another reason with code B, leaves last at B and lastAutomatic at A.
    if (reason == DiagReason::uncleanExit) state.lastAutomatic = made;

    json::Value doc = json::Value::object();
    if (state.last) doc["last"] = recordDocument(*state.last);
    if (state.lastAutomatic) doc["lastAutomatic"] = recordDocument(*state.lastAutomatic);
    return DiagFiles::writeJson(url_, doc, sabotage_, {.makeFolder = false, .durable = true});
}

}  // namespace orlen
