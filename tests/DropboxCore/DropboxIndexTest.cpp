// The Dropbox index: its files in temporary folders (which owner's file is
// read, what the JSON form is, what a failed save leaves), the ticket tests of
// storing a result, the merge of listed entries into rows, and listings
// against a loopback Dropbox with cursors, continue pages and a reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Ascii.hpp"
#include "DropboxCore/DropboxIndex.hpp"
#include "FakeDropbox.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using Row = DropboxIndex::Row;
using Listing = DropboxIndex::Listing;
using Tag = DropboxAPI::Entry::Tag;
namespace fs = std::filesystem;

// The adopt table and the expected text of the file form spell this value out by hand. If it
// changed only here, the row with a text size would be refused for its owner and no longer test
// the size.
const std::string ownerA = "dbx-aaaa";
// A ticket pairs an owner with a number, and both must equal the current ticket when a result is
// stored: the apply test gets {ownerA, 2} refused as well as a ticket of another owner.
const DropboxTicket ticketA{ownerA, 1};
// Seconds, so the ages below are written as hours times 3600.
constexpr double now0 = 1'700'000'000;
const DropboxIndex::RootState cachedState{DropboxIndex::RootState::Kind::cached, {}};
const DropboxIndex::RootState currentState{DropboxIndex::RootState::Kind::current, {}};

// An empty answer means the file gets no row. The extension test is case-sensitive, and merge asks
// about the display path, not the lower-cased one.
std::optional<std::string> videos(std::string_view path) {
    if (path.ends_with(".mkv") || path.ends_with(".mp4")) return std::string("video");
    return std::nullopt;
}

// The two spellings have separate jobs in merge: the lower-cased path is what entries and rows are
// matched by, while the display path gives the row its id. "/Movies/Heat.mkv" becomes the id
// "Movies/Heat.mkv", without the leading slash.
DropboxAPI::Entry fileEntry(const std::string& display, std::int64_t size = 1) {
    return {Tag::file, display, Ascii::lower(display), size, "", std::nullopt, std::nullopt};
}

// Pass a path that is already lower-cased, since it also stands in as the lower-cased key:
// "/movies/old" is what finds rows stored as "Movies/Old/...".
DropboxAPI::Entry deletedEntry(const std::string& lower) { return {Tag::deleted, lower, lower, 0, "", {}, {}}; }

// The stream is a temporary, so it is flushed and closed at the end of this statement and the next
// one can read the whole file.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The owner goes in unescaped, so it must need no JSON escaping. The root has a cursor but no
// cursorAt: enough for savedCursor to answer "c9", though a cursor without a start cannot be
// resumed.
std::string validFile(const std::string& owner, int version = 3) {
    return R"({"version":)" + std::to_string(version) + R"(,"owner":")" + owner +
           R"(","roots":{"Movies":{"rows":[{"id":"Movies/a.mkv","title":"a","kind":"video","size":5}],"cursor":"c9"}}})";
}

// Keeps the order of the rows, so each comparison with a written-out list checks the sorting as
// well as the content.
std::vector<std::string> ids(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
}

TEST(DropboxIndex, AdoptReadsTheViewersFileElseTheLegacyOneUnderTheSameTests) {
    struct Case {
        const char* name;
        std::optional<std::string> own;     // the viewer's file, when written
        std::optional<std::string> legacy;  // the legacy file, when written
        bool loaded;
    };
    // 50 << 20 is 52,428,800 opening braces: it begins like JSON and nests without end, and the
    // adoption must still get past it to the legacy file.
    const std::string junk(50u << 20, '{');
    // The owner inside a file has to match the viewer, whichever of the two files it is. The
    // truncated text keeps its first 60 characters, which end just after the opening brace of the
    // first row, so version and owner are intact and only the broken JSON can cause the refusal.
    const std::vector<Case> cases = {
        {"own file", validFile(ownerA), std::nullopt, true},
        {"version 2, legacy good", validFile(ownerA, 2), validFile(ownerA), true},
        {"owner someone", validFile("someone"), std::nullopt, false},
        {"owner someone, legacy someone", validFile("someone"), validFile("someone"), false},
        {"another account", validFile("dbx-def"), std::nullopt, false},
        {"legacy of another account", std::nullopt, validFile("dbx-def"), false},
        {"truncated", validFile(ownerA).substr(0, 60), std::nullopt, false},
        {"50 MB of junk, legacy good", junk, validFile(ownerA), true},
        {"a size that is text", R"({"version":3,"owner":"dbx-aaaa","roots":{"M":{"rows":[{"id":"x","title":"x","kind":"video","size":"5"}]}}})",
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        // A new folder for each case, otherwise a legacy file written by an earlier row could load
        // in a later one.
        auto folder = test::freshFolder("dropbox-index");
        if (c.own) writeText(folder / ("dropbox-index-" + ownerA + ".json"), *c.own);
        if (c.legacy) writeText(folder / "dropbox-index.json", *c.legacy);
        auto index = DropboxIndex::inDirectory(folder);
        index.adopt(ownerA);
        // The owner is taken over whether or not a file loads, so this holds in every row of the
        // table; has() is what tells the two outcomes apart.
        EXPECT_EQ(index.owner(), ownerA) << c.name;
        EXPECT_EQ(index.has("Movies", ownerA), c.loaded) << c.name;
        if (c.loaded) {
            // Rows read from disk count as cached. Only a listing stored by apply makes a root
            // current.
            EXPECT_EQ(index.state("Movies"), cachedState) << c.name;
            EXPECT_EQ(index.savedCursor("Movies"), "c9") << c.name;
            EXPECT_EQ(ids(index.rows(ownerA, {"Movies"})), std::vector<std::string>{"Movies/a.mkv"}) << c.name;
        }
    }

    // An unreadable file of the viewer is kept aside rather than written over.
    auto folder = test::freshFolder("dropbox-index");
    writeText(folder / ("dropbox-index-" + ownerA + ".json"), "{\"version\":3,");
    auto index = DropboxIndex::inDirectory(folder);
    index.adopt(ownerA);
    EXPECT_TRUE(fs::exists(folder / ("refused-dropbox-index-" + ownerA + ".json")));
    EXPECT_TRUE(index.save());
    EXPECT_TRUE(fs::exists(folder / ("dropbox-index-" + ownerA + ".json")));
}

// Letters and digits, also outside ASCII, and hyphens can stand in a file name; an empty owner,
// separators, dots and spaces give no file at all. Such an owner still gets a working index in
// memory, and save reports success because there is nothing to write.
TEST(DropboxIndex, OwnersThatCannotNameAFileHaveNoneAndSaveSucceeds) {
    auto folder = test::freshFolder("dropbox-index");
    EXPECT_EQ(DropboxIndex::ownerFile(folder, "dbx-0af3"), folder / "dropbox-index-dbx-0af3.json");
    EXPECT_EQ(DropboxIndex::ownerFile(folder, "rclone"), folder / "dropbox-index-rclone.json");
    EXPECT_EQ(DropboxIndex::ownerFile(folder, "Zoë-δ٣"), folder / "dropbox-index-Zoë-δ٣.json");
    for (const char* owner : {"a/b", "", "..", "a.b", "a b", "a\\b"}) {
        EXPECT_EQ(DropboxIndex::ownerFile(folder, owner), std::nullopt) << owner;
        auto index = DropboxIndex::inDirectory(folder);
        index.adopt(std::string(owner));
        // A listing is given as rows, cursor, the cursor it started from, and pages. An empty
        // third value marks a full listing, which needs no stored cursor to match. The two tickets
        // are the one the work began with and the one current now.
        EXPECT_TRUE(index.apply("M", {{}, "c1", std::nullopt, 1}, {owner, 1}, DropboxTicket{owner, 1}, now0));
        EXPECT_TRUE(index.save()) << owner;
    }
    // Checked after the whole loop, so a file left by any of the refused owners would show,
    // whatever its name.
    EXPECT_TRUE(fs::is_empty(folder));

    auto nowhere = DropboxIndex::inDirectory(std::nullopt);
    nowhere.adopt(ownerA);
    EXPECT_FALSE(nowhere.has("Movies", ownerA));
    EXPECT_TRUE(nowhere.apply("M", {{}, "c1", std::nullopt, 1}, ticketA, ticketA, now0));
    EXPECT_TRUE(nowhere.save());
}

TEST(DropboxIndex, TheFileFormIsCompactWithDatesFrom2001AndStrictWhenRead) {
    DropboxIndex::File file;
    file.owner = ownerA;
    // After the rows come cursor, cursorAt and listedAt. Dates are held in memory on the clock's
    // own scale and written relative to fileEpoch, so fileEpoch + 787000000.5 appears in the text
    // as 787000000.5 and fileEpoch + 10 as 10.0.
    file.roots["Movies"] = {{{"Movies/\"q\".mkv", "\"q\"", "video", 7}}, "c1", DropboxIndex::fileEpoch + 787000000.5,
                            DropboxIndex::fileEpoch + 10};
    // Absent values are left out of the text rather than written as null, which matters because
    // decode refuses a null cursor.
    file.roots[""] = {{}, std::nullopt, std::nullopt, std::nullopt};
    const std::string text = DropboxIndex::encode(file);
    EXPECT_EQ(text, R"({"version":3,"owner":"dbx-aaaa","roots":{"":{"rows":[]},"Movies":{"rows":[{"id":"Movies/\"q\".mkv",)"
                    R"("title":"\"q\"","kind":"video","size":7}],"cursor":"c1","cursorAt":787000000.5,"listedAt":10.0}}})");
    EXPECT_EQ(DropboxIndex::decode(text), file);
    // Members in any order, a member named twice by its last value.
    auto reordered = DropboxIndex::decode(
        R"({"roots":{"M":{"listedAt":1,"rows":[{"size":2,"kind":"audio","title":"t","id":"M/t.mp3"}]}},"owner":"x","version":2,"version":3})");
    ASSERT_TRUE(reordered);
    EXPECT_EQ(reordered->version, 3);
    // A whole number is accepted as a date, whereas the list below shows that a version must be an
    // integer: 3.0 is refused.
    EXPECT_EQ(reordered->roots["M"].listedAt, DropboxIndex::fileEpoch + 1);

    // Each text has a single defect, so a failure points at one rule: a missing member, a member
    // of the wrong type, a row without a size, a size with a fraction, a row that is no object, or
    // a document that is no object.
    for (const char* bad : {
             R"({"owner":"x","roots":{}})", R"({"version":3,"roots":{}})", R"({"version":3,"owner":"x"})",
             R"({"version":3.0,"owner":"x","roots":{}})", R"({"version":3,"owner":7,"roots":{}})",
             R"({"version":3,"owner":"x","roots":[]})", R"({"version":3,"owner":"x","roots":{"M":{}}})",
             R"({"version":3,"owner":"x","roots":{"M":{"rows":[],"cursor":null}}})",
             R"({"version":3,"owner":"x","roots":{"M":{"rows":[],"cursorAt":"1"}}})",
             R"({"version":3,"owner":"x","roots":{"M":{"rows":[{"id":"a","title":"a","kind":"video"}]}}})",
             R"({"version":3,"owner":"x","roots":{"M":{"rows":[{"id":"a","title":"a","kind":"video","size":1.5}]}}})",
             R"({"version":3,"owner":"x","roots":{"M":{"rows":[7]}}})", R"([])", ""}) {
        EXPECT_EQ(DropboxIndex::decode(bad), std::nullopt) << bad;
    }
    // The byte 0xFF can't occur in UTF-8. Reading bad input gives an empty result, but writing it
    // throws, so a caller of encode has to expect an exception.
    EXPECT_THROW(DropboxIndex::encode({3, "dbx-\xff", {}}), std::invalid_argument);
}

TEST(DropboxIndex, MergeDeletesRowsOrWholeFoldersAndSortsByCodePoint) {
    std::vector<Row> base = {{"Movies/Old/One.mkv", "One", "video", 1}, {"Movies/Old/Sub/Two.mkv", "Two", "video", 1},
                             {"Movies/older.mkv", "older", "video", 1}, {"Movies/Keep.mkv", "Keep", "video", 1},
                             {"Movies/Gone.mkv", "Gone", "video", 1}};
    // No row has the key "/movies/old", so it is taken as a folder and both rows below it go, the
    // one in Sub included. "Movies/older.mkv" only shares the letters and stays, so the match has
    // to end at a slash.
    auto rows = DropboxIndex::merge(base, {deletedEntry("/movies/old"), deletedEntry("/movies/gone.mkv")}, videos);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"Movies/Keep.mkv", "Movies/older.mkv"}));

    // A deleted key that is a row removes only that row, even with rows under it as a folder.
    rows = DropboxIndex::merge({{"A/x.mkv", "x", "video", 1}, {"A/x.mkv/y.mkv", "y", "video", 1}},
                               {deletedEntry("/a/x.mkv")}, videos);
    EXPECT_EQ(ids(rows), std::vector<std::string>{"A/x.mkv/y.mkv"});

    // Entries apply in order: a file put back after its folder's deletion
    // stays, and later deletions see what is left at their turn.
    const std::vector<Row> old = {{"M/Old/One.mkv", "One", "video", 1}, {"M/Old/Two.mkv", "Two", "video", 1},
                                  {"M/Oldest.mkv", "Oldest", "video", 1}};
    rows = DropboxIndex::merge(old, {deletedEntry("/m/old"), fileEntry("/M/Old/Two.mkv"), deletedEntry("/m/old/one.mkv")},
                               videos);
    // The order follows the titles, not the ids: "Oldest" comes before "Two", although by id
    // "M/Old/Two.mkv" would be first, because a slash sorts before "e".
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"M/Oldest.mkv", "M/Old/Two.mkv"}));
    // Here the last deletion names the parent folder, so it takes the file that was just put back
    // along with "M/Oldest.mkv".
    rows = DropboxIndex::merge(old, {deletedEntry("/m/old"), fileEntry("/M/Old/Two.mkv"), deletedEntry("/m")}, videos);
    EXPECT_TRUE(rows.empty());

    // Files replace rows by lower-cased key; a file the classifier refuses removes its row.
    rows = DropboxIndex::merge({{"Movies/ÉTÉ.mkv", "ÉTÉ", "video", 1}, {"Movies/n.mkv", "n", "video", 1}},
                               {{Tag::file, "/Movies/Été.mkv", "/movies/été.mkv", 9, "", {}, {}},
                                {Tag::file, "/Movies/N.txt", "/movies/n.mkv", 1, "", {}, {}},
                                {Tag::folder, "/Movies/Sub", "/movies/sub", 0, "", {}, {}}},
                               videos);
    ASSERT_EQ(rows.size(), 1u);
    // The stored "ÉTÉ" and the new "Été" share one lower-cased key, so the row is replaced and
    // takes the new spelling, title and size. The other file has a key ending in .mkv but a
    // display path ending in .txt, and its refusal removes "Movies/n.mkv". The folder entry adds
    // nothing.
    EXPECT_EQ(rows[0], (Row{"Movies/Été.mkv", "Été", "video", 9}));

    // Capitals come first, so "Zulu" precedes "alpha". Two rows share the title "Heat", and they
    // come out with Films before Movies although they go in the other way round.
    rows = DropboxIndex::merge({}, {fileEntry("/Movies/Heat.mkv"), fileEntry("/Films/Heat.mp4"), fileEntry("/alpha.mkv"),
                                    fileEntry("/Zulu.mkv"), fileEntry("/Cafe\u0301.mkv"), fileEntry("/Cafez.mkv")},
                               videos);
    // "Cafe" and a combining accent compose to "Café", after "Cafez" in code points.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"Cafez.mkv", "Cafe\u0301.mkv", "Films/Heat.mp4", "Movies/Heat.mkv",
                                                   "Zulu.mkv", "alpha.mkv"}));

    // Folders and the last extension are dropped, dots and underscores become spaces, then spaces
    // and tabs are trimmed at both ends. A newline is not trimmed, which is why "\nA " keeps its
    // start and loses only its end.
    const std::vector<std::pair<std::string, std::string>> titles = {
        {"Movies/The.Big_Heist.2019.mkv", "The Big Heist 2019"}, {"_Intro_.mp3", "Intro"},
        {"Show.S01E02.720p.mkv", "Show S01E02 720p"},            {"a/b/noext", "noext"},
        {"x/ \t.mkv", ""},                                       {"x/\nA .mkv", "\nA"}};
    for (const auto& [path, title] : titles) EXPECT_EQ(DropboxIndex::title(path), title) << path;
}

TEST(DropboxIndex, ApplyRefusesStaleWorkAndCarriesTheChainStart) {
    auto index = DropboxIndex::inDirectory(std::nullopt);
    // No starting cursor, so this listing is accepted over any stored cursor and begins a new
    // chain.
    const Listing full{{{"M/a.mkv", "a", "video", 1}}, "c1", std::nullopt, 1};
    // No owner yet, no current ticket, another ticket.
    EXPECT_FALSE(index.apply("M", full, ticketA, ticketA, now0));
    index.adopt(ownerA);
    EXPECT_FALSE(index.apply("M", full, ticketA, std::nullopt, now0));
    EXPECT_FALSE(index.apply("M", full, ticketA, DropboxTicket{ownerA, 2}, now0));
    // The two tickets agree with each other here; the refusal comes from the index belonging to
    // another owner.
    EXPECT_FALSE(index.apply("M", full, {"dbx-b", 1}, DropboxTicket{"dbx-b", 1}, now0));
    EXPECT_FALSE(index.markPrevious("M", "why", ticketA, std::nullopt));

    ASSERT_TRUE(index.apply("M", full, ticketA, ticketA, now0));
    EXPECT_EQ(index.roots().at("M").cursorAt, now0);
    EXPECT_EQ(index.state("M"), currentState);
    // An incremental result computed from another cursor is refused.
    EXPECT_FALSE(index.apply("M", {{}, "c3", "c2", 1}, ticketA, ticketA, now0 + 10));
    EXPECT_EQ(index.savedCursor("M"), "c1");
    // N has nothing stored, so no cursor can match, even though "c1" is the one M holds at this
    // moment.
    EXPECT_FALSE(index.apply("N", {{}, "c3", "c1", 1}, ticketA, ticketA, now0 + 10));

    // Incremental listings keep the chain's start: 23 h on it resumes, 24 h it does not.
    ASSERT_TRUE(index.apply("M", {{}, "c2", "c1", 2}, ticketA, ticketA, now0 + 3600));
    // The age of a chain counts from its full listing. Moving cursorAt with each incremental
    // result would let a chain be extended forever; only listedAt moves, here by 3600.
    EXPECT_EQ(index.roots().at("M").cursorAt, now0);
    EXPECT_EQ(index.roots().at("M").listedAt, now0 + 3600);
    auto resume = index.resume("M", ticketA, now0 + 23 * 3600);
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->cursor, "c2");
    // The limit itself is already too old: 24 * 3600 seconds after now0 is refused. Measured from
    // listedAt the age would be just 23 hours and would pass, so this also pins which date is
    // used.
    EXPECT_EQ(index.resume("M", ticketA, now0 + 24 * 3600), std::nullopt);
    EXPECT_TRUE(index.resume("M", ticketA, now0 - 3600)) << "a clock that went back";
    EXPECT_EQ(index.resume("M", {"dbx-b", 1}, now0), std::nullopt);
    // A full listing replaces whatever cursor was stored and starts a new chain.
    ASSERT_TRUE(index.apply("M", full, ticketA, ticketA, now0 + 24 * 3600));
    // The same moment that was refused above now resumes, because the full listing set the start
    // of the chain to it and the age is 0.
    EXPECT_TRUE(index.resume("M", ticketA, now0 + 24 * 3600));
    // A listing without a cursor has no chain; a cursor without a start never resumes.
    ASSERT_TRUE(index.apply("N", {{}, std::nullopt, std::nullopt, 1}, ticketA, ticketA, now0));
    EXPECT_EQ(index.roots().at("N").cursorAt, std::nullopt);

    // Marking a root as previous changes its state and keeps its rows, so there is still something
    // to show after a failed listing.
    ASSERT_TRUE(index.markPrevious("M", "could not reach Dropbox: x", ticketA, ticketA));
    EXPECT_EQ(index.state("M"), DropboxIndex::RootState::previous("could not reach Dropbox: x"));
    EXPECT_EQ(index.rows(ownerA, {"M"}).size(), 1u);

    // The answer tells whether anything was dropped, hence false the second time. The set is also
    // remembered: a late result for M is refused afterwards although its ticket is still current,
    // so it can't bring a removed folder back.
    EXPECT_TRUE(index.prune({"N"}));
    EXPECT_FALSE(index.prune({"N"}));
    EXPECT_FALSE(index.apply("M", full, ticketA, ticketA, now0));
    EXPECT_FALSE(index.markPrevious("M", "why", ticketA, ticketA));
    EXPECT_EQ(index.state("M"), std::nullopt);
    // Adopting another owner clears the wanted set: anything is accepted until the next prune.
    const DropboxTicket ticketB{"dbx-b", 1};
    index.adopt("dbx-b");
    EXPECT_EQ(index.counts("dbx-b"), (std::map<std::string, std::size_t>{}));
    EXPECT_TRUE(index.apply("M", full, ticketB, ticketB, now0));
    EXPECT_TRUE(index.apply("Z", full, ticketB, ticketB, now0));
    EXPECT_EQ(index.counts("dbx-b"), (std::map<std::string, std::size_t>{{"M", 1}, {"Z", 1}}));
    // Queries name their owner, and one that isn't the index's owner gets nothing, not the rows of
    // the present one.
    EXPECT_EQ(index.counts(ownerA), (std::map<std::string, std::size_t>{}));
    // M and Z hold a row with the same id and both are returned, so rows are not made unique
    // across roots. The unknown root adds nothing.
    EXPECT_EQ(index.rows("dbx-b", {"M", "Z", "nope"}).size(), 2u);
    EXPECT_FALSE(index.has("M", std::nullopt));
}

TEST(DropboxIndex, AFailedSaveIsRecordedUntilTheNextGoodOne) {
    auto folder = test::freshFolder("dropbox-index");
    // A file where the folder should be stops the write whoever runs the test.
    writeText(folder / "blocked", "x");
    auto index = DropboxIndex::atFile(folder / "blocked" / "index.json");
    index.adopt(ownerA);
    ASSERT_TRUE(index.apply("M", {{{"M/a.mkv", "a", "video", 1}}, "c1", std::nullopt, 1}, ticketA, ticketA, now0));
    EXPECT_FALSE(index.save());
    EXPECT_TRUE(index.unsaved());
    ASSERT_TRUE(index.lastSaveError());
    EXPECT_FALSE(index.lastSaveError()->empty());

    // The same name becomes a folder, so the path can now be written. The rows were never lost
    // from memory, and the second save needs no new apply.
    fs::remove(folder / "blocked");
    fs::create_directory(folder / "blocked");
    EXPECT_TRUE(index.save());
    EXPECT_FALSE(index.unsaved());
    EXPECT_EQ(index.lastSaveError(), std::nullopt);

    // What was saved comes back for the same owner through the fixed file.
    auto again = DropboxIndex::atFile(folder / "blocked" / "index.json");
    again.adopt(ownerA);
    EXPECT_EQ(again.roots(), index.roots());
    // An index with a fixed file has no legacy file to fall back on.
    EXPECT_EQ(again.legacyFile(), std::nullopt);
}

// A loopback Dropbox whose folders list as scripted pages: "files/list_folder"
// answers the first page of a path, "continue" the page a cursor names, or the
// failure scripted for that cursor.
struct ScriptedFolders {
    test::FakeDropbox fake;
    std::map<std::string, std::string> firstPage;  // path -> answer
    // A cursor that isn't scripted is answered with a reset, so a mistyped cursor in a test shows
    // up as a listing that starts over rather than as an error.
    std::map<std::string, test::FakeReply> byCursor;

    // The handlers look into the maps when a request arrives, so a test can change the script
    // between two listings. They hold this object's address, so it must stay where it was built.
    ScriptedFolders() {
        fake.setCurrentToken("tok");
        fake.api("files/list_folder", [this](const test::FakeRequest& request, std::size_t) {
            auto path = json::parse(request.body).value_or(json::Value())["path"].get<std::string>();
            auto it = firstPage.find(path);
            return it == firstPage.end() ? test::FakeReply::json(R"({"error_summary":"path/not_found/"})", 409)
                                         : test::FakeReply::json(it->second);
        });
        fake.api("files/list_folder/continue", [this](const test::FakeRequest& request, std::size_t) {
            auto cursor = json::parse(request.body).value_or(json::Value())["cursor"].get<std::string>();
            auto it = byCursor.find(cursor);
            return it == byCursor.end() ? test::FakeReply::json(R"({"error_summary":"reset/","error":{".tag":"reset"}})", 409)
                                        : it->second;
        });
    }
    DropboxAPI api() { return DropboxAPI([] { return std::optional<std::string>("tok"); }, fake.session()); }

    // Entries are ready-made JSON and the cursor is inserted unescaped. page("f2", false, {})
    // gives {"entries":[],"cursor":"f2","has_more":false}.
    static std::string page(const std::string& cursor, bool more, const std::vector<std::string>& entries) {
        std::string list;
        for (const auto& entry : entries) list += (list.empty() ? "" : ",") + entry;
        return R"({"entries":[)" + list + R"(],"cursor":")" + cursor + R"(","has_more":)" + (more ? "true" : "false") + "}";
    }
    static std::string file(const std::string& path) {
        return R"({".tag":"file","path_display":")" + path + R"(","path_lower":")" + Ascii::lower(path) +
               R"(","size":3})";
    }
    static std::string deleted(const std::string& path) {
        return R"({".tag":"deleted","path_display":")" + path + R"(","path_lower":")" + Ascii::lower(path) + R"("})";
    }
};

TEST(DropboxIndex, ListingsContinueFromTheCursorAndStartOverOnAReset) {
    ScriptedFolders dropbox;
    dropbox.firstPage["/Movies"] = ScriptedFolders::page(
        "f1", true, {ScriptedFolders::file("/Movies/a.mkv"), ScriptedFolders::file("/Movies/notes.txt"),
                     R"({".tag":"folder","path_display":"/Movies/Sub","path_lower":"/movies/sub"})"});
    // The first page says there is more and names "f1", so the listing asks for this one next and
    // ends with its cursor "f2", after 2 pages.
    dropbox.byCursor["f1"] = test::FakeReply::json(ScriptedFolders::page("f2", false, {ScriptedFolders::file("/Movies/Sub/b.mkv")}));
    auto api = dropbox.api();

    auto full = DropboxIndex::list(api, "Movies", std::nullopt, videos);
    EXPECT_EQ(ids(full.rows), (std::vector<std::string>{"Movies/a.mkv", "Movies/Sub/b.mkv"}));
    EXPECT_EQ(full.rows[0].title, "a");
    EXPECT_EQ(full.cursor, "f2");
    EXPECT_EQ(full.from, std::nullopt);
    EXPECT_EQ(full.pages, 2);

    // From a cursor: every continue page, merged over the resume point's rows.
    dropbox.byCursor["r1"] = test::FakeReply::json(ScriptedFolders::page("r2", true, {ScriptedFolders::deleted("/Movies/a.mkv")}));
    dropbox.byCursor["r2"] = test::FakeReply::json(ScriptedFolders::page("r3", false, {ScriptedFolders::file("/Movies/c.mkv")}));
    auto incremental = DropboxIndex::list(api, "Movies", DropboxIndex::Resume{"r1", full.rows}, videos);
    EXPECT_EQ(ids(incremental.rows), (std::vector<std::string>{"Movies/Sub/b.mkv", "Movies/c.mkv"}));
    // The starting cursor is reported back so that apply can compare it with the stored one.
    EXPECT_EQ(incremental.from, "r1");
    EXPECT_EQ(incremental.cursor, "r3");
    EXPECT_EQ(incremental.pages, 2);

    // A reset on the second continue page: a full listing, nothing of the partial pages.
    dropbox.byCursor["r2"] = test::FakeReply::json(R"({"error_summary":"reset/","error":{".tag":"reset"}})", 409);
    dropbox.byCursor["r1"] = test::FakeReply::json(ScriptedFolders::page("r2", true, {ScriptedFolders::file("/Movies/partial.mkv")}));
    auto restarted = DropboxIndex::list(api, "Movies", DropboxIndex::Resume{"r1", {{"Movies/old.mkv", "old", "video", 1}}}, videos);
    // Equality covers more than the rows: the starting cursor is empty again, so apply takes it as
    // a full listing, and the count is 2, without the page that "r1" delivered before the reset.
    EXPECT_EQ(restarted, full);

    // Any other failure is thrown, on a continue page or on the full listing.
    dropbox.byCursor["r1"] = test::FakeReply::json("{}", 500);
    // The full listing is still scripted to work here, so falling back to it would not throw. Only
    // a reset may start over.
    EXPECT_THROW(DropboxIndex::list(api, "Movies", DropboxIndex::Resume{"r1", {}}, videos), DropboxAPI::Err);
    dropbox.byCursor["f1"] = test::FakeReply::json("{}", 500);
    EXPECT_THROW(DropboxIndex::list(api, "Movies", std::nullopt, videos), DropboxAPI::Err);

    // The whole Dropbox is the folder "".
    dropbox.firstPage[""] = ScriptedFolders::page("w1", false, {ScriptedFolders::file("/top.mp4")});
    EXPECT_EQ(ids(DropboxIndex::list(api, "", std::nullopt, videos).rows), std::vector<std::string>{"top.mp4"});
}

}  // namespace
}  // namespace orlen
