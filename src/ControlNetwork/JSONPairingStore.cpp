/*
 * Loads the pairings from a JSON file once, at construction, and answers reads from the maps
 * inherited from InMemoryPairingStore. A save or removal copies the maps under the lock, edits the
 * copy and hands it to commit, which encodes it, writes the file and then swaps the copy in. The
 * change callback runs last, after the lock is released.
 */
#include "ControlNetwork/JSONPairingStore.hpp"

#include "Core/Json.hpp"
#include "MediaControl/ControlJsonReader.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen {
namespace {

using Json = nlohmann::json;

struct Row {
    std::optional<std::string> key;
    Pairing pairing;
};

std::optional<Pairing> pairingFromJson(const Json& object) {
    ControlJsonReader f(object);
    Pairing p;
    // The file counts from 2001 and memory from 1970: a stored 0 becomes 978307200 here, and
    // encode subtracts the same amount.
    p.createdAt = f.required(f.number("createdAt")) + JSONPairingStore::referenceEpoch;
    p.deviceId = f.required(f.string("deviceId"));
    p.deviceName = f.required(f.string("deviceName"));
    p.keyHash = f.required(f.string("keyHash"));
    return f.result(std::move(p));
}

std::optional<Row> rowFromJson(const Json& object) {
    ControlJsonReader f(object);
    Row row;
    row.key = f.string("key");
    const Json* pairing = f.member("pairing");
    if (!pairing) return std::nullopt;
    auto p = pairingFromJson(*pairing);
    if (!p) return std::nullopt;
    row.pairing = std::move(*p);
    return f.result(std::move(row));
}

}  // namespace

JSONPairingStore::JSONPairingStore(std::filesystem::path url, bool storesKeyMaterial, std::function<void()> changed)
    : url_(std::move(url)), storesKeyMaterial_(storesKeyMaterial), changed_(std::move(changed)) {
    // No lock is taken for this, since no other thread can have the store before its constructor
    // returns.
    load();
}

void JSONPairingStore::load() {
    bool missing = false;
    std::optional<std::string> text = AtomicFile::read(url_, &missing);
    if (!text) {
        if (missing) return;
        // Opening empty would let the next save overwrite every pairing.
        throw PairingStoreError("cannot read " + url_.string());
    }
    if (text->empty()) return;
    std::optional<Json> value = json::parse(*text);
    if (!value) throw PairingStoreError(url_.string() + " is not JSON");
    if (!value->is_array()) throw PairingStoreError(url_.string() + " is not an array of pairings");
    PairingMaps maps;
    std::size_t index = 0;
    for (const Json& item : *value) {
        auto row = rowFromJson(item);
        if (!row) throw PairingStoreError(url_.string() + ": row " + std::to_string(index) + " is not a pairing");
        // Copied out because the pairing is moved from on the next line while the key still needs
        // the id.
        const std::string id = row->pairing.deviceId;
        maps.records[id] = std::move(row->pairing);
        // A row whose key is absent or not valid base64 still loads its pairing; key() then
        // answers nothing for that device.
        if (row->key)
            if (auto bytes = ControlBytes::fromBase64(*row->key)) maps.keys[id] = std::move(*bytes);
        ++index;
    }
    maps_ = std::move(maps);
}

std::string JSONPairingStore::encode(const PairingMaps& maps, bool storesKeyMaterial) {
    Json rows = Json::array();
    for (const Pairing& p : maps.all()) {
        Json row = {{"pairing",
                     {{"createdAt", p.createdAt - referenceEpoch},
                      {"deviceId", p.deviceId},
                      {"deviceName", p.deviceName},
                      {"keyHash", p.keyHash}}}};
        if (storesKeyMaterial)
            if (auto key = maps.key(p.deviceId)) row["key"] = ControlBytes::base64Encoded(*key);
        rows.push_back(std::move(row));
    }
    // dump throws on a string that is not valid UTF-8, such as a device name. Turning that into
    // PairingStoreError gives callers one type to catch, and it happens before the file is
    // touched.
    try {
        return rows.dump(2) + "\n";
    } catch (const Json::exception& e) {
        throw PairingStoreError(std::string("cannot encode the pairings: ") + e.what());
    }
}

// The caller must hold lock_. Both steps that can fail come before the assignment, so a throw
// leaves maps_ as it was.
void JSONPairingStore::commit(PairingMaps next) {
    std::string bytes = encode(next, storesKeyMaterial_);
    if (auto failure = AtomicFile::write(url_, bytes, 0600))
        throw PairingStoreError("cannot write " + url_.string() + ": " + *failure);
    maps_ = std::move(next);
}

void JSONPairingStore::save(const Pairing& pairing, const Bytes& key) {
    {
        std::lock_guard held(lock_);
        PairingMaps next = maps_;
        next.save(pairing, key);
        commit(std::move(next));
    }
    // Reached only when commit did not throw. The lock is released by now because the mutex is not
    // recursive: a callback that reads the store would otherwise deadlock.
    if (changed_) changed_();
}

void JSONPairingStore::remove(const std::string& deviceId) {
    {
        std::lock_guard held(lock_);
        PairingMaps next = maps_;
        next.remove(deviceId);
        commit(std::move(next));
    }
    if (changed_) changed_();
}

}  // namespace orlen
