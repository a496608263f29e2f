// "remote-pairings.json": reading, writing, the file's mode, and a store that
// changes its answers only once the file holds the change.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "ControlNetwork/InMemoryPairingStore.hpp"
#include "ControlNetwork/JSONPairingStore.hpp"
#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// The name comes from the id and the hash from the key, so two calls with equal arguments build
// equal pairings; the whole-list comparisons below depend on that.
Pairing pairingOf(const std::string& id, double createdAt, const Bytes& key) {
    return {id, id + " name", Pairing::keyHashOf(key), createdAt};
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path& path) { return AtomicFile::read(path).value_or("<none>"); }

TEST(JSONPairingStore, MissingOrEmptyFileOpensEmptyAndWritesNothing) {
    fs::path dir = test::freshFolder("pairings");
    fs::path file = dir / JSONPairingStore::fileName;
    JSONPairingStore none(file, true);
    EXPECT_TRUE(none.all().empty());
    EXPECT_FALSE(fs::exists(file));
    writeFile(file, "");
    JSONPairingStore empty(file, true);
    EXPECT_TRUE(empty.all().empty());
    // An empty file must stay at zero bytes: opening reads it as "no pairings" and does not write
    // an empty list in its place.
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(JSONPairingStore, WritesSortedRowsOldestFirstWithMode0600) {
    // Nothing here creates "sub", so the first save has to make the folder as well as the file.
    fs::path file = test::freshFolder("pairings") / "sub" / JSONPairingStore::fileName;
    // The base64 of 0xfb bytes begins "+/v7", so keyA's text holds both characters in which the
    // standard alphabet differs from the URL-safe one.
    Bytes keyA(32, 0xfb), keyB(32, 0x01);
    {
        JSONPairingStore store(file, true);
        // The newer pairing is saved first, so the order checked below can come only from
        // createdAt, not from the order of the saves.
        store.save(pairingOf("b", JSONPairingStore::referenceEpoch + 200.5, keyB), keyB);
        store.save(pairingOf("a", JSONPairingStore::referenceEpoch + 100, keyA), keyA);
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto value = json::parse(readFile(file));
    ASSERT_TRUE(value && value->is_array());
    ASSERT_EQ(value->size(), 2u);
    EXPECT_EQ((*value)[0]["pairing"]["deviceId"], "a");
    EXPECT_EQ((*value)[0]["pairing"]["createdAt"], 100);  // seconds since 2001
    EXPECT_EQ((*value)[0]["key"], ControlBytes::base64Encoded(keyA));
    EXPECT_EQ((*value)[1]["pairing"]["createdAt"], 200.5);
    // Pretty-printed, keys sorted: "key" before "pairing", createdAt first.
    std::string text = readFile(file);
    EXPECT_LT(text.find("\"key\""), text.find("\"pairing\""));
    EXPECT_LT(text.find("\"createdAt\""), text.find("\"deviceId\""));
    EXPECT_NE(text.find("\n  "), std::string::npos);

    // A second store on the same path knows only what the file holds. Comparing whole pairings
    // also shows that createdAt gets its epoch offset back on reading.
    JSONPairingStore again(file, true);
    EXPECT_EQ(again.all(), (std::vector<Pairing>{pairingOf("a", JSONPairingStore::referenceEpoch + 100, keyA),
                                                 pairingOf("b", JSONPairingStore::referenceEpoch + 200.5, keyB)}));
    EXPECT_EQ(again.key("a"), keyA);
}

TEST(JSONPairingStore, DuplicateRowsAndBadKeys) {
    fs::path file = test::freshFolder("pairings") / JSONPairingStore::fileName;
    std::string k1 = ControlBytes::base64Encoded(Bytes(32, 1)), k3 = ControlBytes::base64Encoded(Bytes(3, 3));
    // A null key leaves the "key" member out altogether. The hash is "h" whatever the key, so the
    // keys found below also show that opening does not insist on a key matching its keyHash.
    auto row = [](const std::string& id, const std::string& name, const char* key) {
        std::string out = "{";
        if (key) out += std::string("\"key\":\"") + key + "\",";
        return out + R"("pairing":{"createdAt":5,"deviceId":")" + id + R"(","deviceName":")" + name +
               R"(","keyHash":"h"}})";
    };
    writeFile(file, "[" + row("d", "first", k1.c_str()) + "," + row("d", "second", nullptr) + "," +
                        row("e", "bad key", "not base64!") + "," + row("f", "short", k3.c_str()) + "," +
                        row("g", "slash", "AAAA\\/w==") + "]");
    JSONPairingStore store(file, true);
    // Five rows carry four ids: the two "d" rows become one pairing.
    ASSERT_EQ(store.all().size(), 4u);
    // For a repeated id the later row supplies the pairing, while a key read from an earlier row
    // stays unless the later one brings its own.
    EXPECT_EQ(store.pairing("d")->deviceName, "second");
    EXPECT_EQ(store.key("d"), Bytes(32, 1));  // the second row had none
    EXPECT_TRUE(store.pairing("e"));
    // Key text that is not base64 costs the row only its key; the pairing stays and the file still
    // opens.
    EXPECT_FALSE(store.key("e"));
    // The length of a key is not checked on reading: three bytes come back as three bytes.
    EXPECT_EQ(store.key("f"), Bytes(3, 3));
    // "AAAA" decodes to three zero bytes and "/w==" to 0xff, which works only if the JSON escape
    // is undone before the base64 is decoded.
    EXPECT_EQ(store.key("g"), (Bytes{0, 0, 0, 0xff}));  // "\/" read as "/"
}

TEST(JSONPairingStore, UnreadableFilesFailToOpenAndStayAsTheyWere) {
    fs::path dir = test::freshFolder("pairings");
    // One bad row or a wrong outer shape refuses the whole file. The last case marks the boundary
    // with the test above: a key that is text but not base64 is dropped, while a key of another
    // JSON type is an error.
    const std::pair<const char*, const char*> cases[] = {
        {"object", R"({"pairing":{}})"},
        {"broken", "[{"},
        {"missing key", R"([{"pairing":{"createdAt":1,"deviceId":"d","deviceName":"n"}}])"},
        {"wrong type", R"([{"pairing":{"createdAt":"1","deviceId":"d","deviceName":"n","keyHash":"h"}}])"},
        {"key not text", R"([{"key":5,"pairing":{"createdAt":1,"deviceId":"d","deviceName":"n","keyHash":"h"}}])"},
    };
    for (auto [name, text] : cases) {
        fs::path file = dir / (std::string(name) + ".json");
        writeFile(file, text);
        EXPECT_THROW(JSONPairingStore(file, true), PairingStoreError) << name;
        // The refused text has to remain on disk unchanged, since it may be the sole record of the
        // pairings.
        EXPECT_EQ(readFile(file), text) << name;
    }
    // A path that exists but cannot be read is no reason to start empty.
    fs::path folder = dir / "folder.json";
    fs::create_directory(folder);
    EXPECT_THROW(JSONPairingStore(folder, true), PairingStoreError);
}

TEST(JSONPairingStore, ReplaceRemoveAndKeysKeptInMemoryOnly) {
    fs::path file = test::freshFolder("pairings") / JSONPairingStore::fileName;
    Bytes k1(32, 1), k2(32, 2);
    {
        // With false the key is answered from memory while this store lives, but is not written to
        // the file.
        JSONPairingStore store(file, false);
        store.save(pairingOf("d", 10, k1), k1);
        Pairing renamed{"d", "renamed", Pairing::keyHashOf(k2), 20};
        store.save(renamed, k2);
        // Saving under an id already present replaces the pairing and its key together instead of
        // adding a second row.
        EXPECT_EQ(store.all(), std::vector<Pairing>{renamed});
        EXPECT_EQ(store.key("d"), k2);
        EXPECT_EQ(readFile(file).find("\"key\""), std::string::npos);
    }
    JSONPairingStore reopened(file, false);
    EXPECT_EQ(reopened.pairing("d")->deviceName, "renamed");
    // The key went with the first store. The pairing is still known, so callers must expect a
    // pairing without a key.
    EXPECT_FALSE(reopened.key("d"));
    // Removing an id the store does not hold is no error.
    reopened.remove("unknown");
    reopened.remove("d");
    EXPECT_TRUE(reopened.all().empty());
    // Removing the last pairing leaves a file with an empty array, not a missing file.
    EXPECT_EQ(json::parse(readFile(file)), nlohmann::json::array());
}

TEST(JSONPairingStore, FailedWriteChangesNothing) {
    fs::path dir = test::freshFolder("pairings");
    fs::path file = dir / "store" / JSONPairingStore::fileName;
    Bytes k1(32, 1), k2(32, 2);
    JSONPairingStore store(file, true);
    store.save(pairingOf("kept", 10, k1), k1);
    std::string before = readFile(file);
    // The folder turns into a file: no write can succeed.
    fs::rename(dir / "store", dir / "moved");
    // A regular file now stands where the parent folder was, so the path cannot be created even by
    // a root user, whom permission bits would not stop.
    writeFile(dir / "store", "blocker");

    EXPECT_THROW(store.save(pairingOf("new", 20, k2), k2), PairingStoreError);
    // The exception alone is not enough: a store that changed its memory before writing would now
    // list a pairing that is lost on the next start.
    EXPECT_FALSE(store.pairing("new"));
    EXPECT_THROW(store.remove("kept"), PairingStoreError);
    // The failed removal must leave the key usable too, not just the row.
    EXPECT_EQ(store.key("kept"), k1);
    EXPECT_EQ(readFile(dir / "moved" / JSONPairingStore::fileName), before);
}

TEST(InMemoryPairingStore, OldestFirstAndReplace) {
    InMemoryPairingStore store;
    Bytes k(32, 7);
    store.save(pairingOf("late", 30, k), k);
    store.save(pairingOf("early", 10, k), k);
    // Replacing "late" with createdAt 5 moves it ahead of "early" at 10, so the order follows the
    // new date. The key passed is stored as given, although the pairing's hash was made from k.
    store.save(pairingOf("late", 5, k), Bytes(32, 8));
    auto all = store.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].deviceId, "late");
    EXPECT_EQ(store.key("late"), Bytes(32, 8));
    store.remove("late");
    // Removal takes the key along with the pairing.
    EXPECT_FALSE(store.key("late"));
    EXPECT_EQ(store.all().size(), 1u);
}

}  // namespace
}  // namespace orlen
