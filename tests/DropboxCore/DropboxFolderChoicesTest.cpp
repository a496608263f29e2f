// Each owner's Dropbox folders: who gets the legacy list, merging, the
// preferences' keys and the one-time carry-over, and the live selection's
// moves between owners with the edit made while no owner was known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DropboxCore/DropboxCredentials.hpp"
#include "DropboxCore/DropboxFolderPrefs.hpp"
#include "DropboxCore/DropboxFolderSelection.hpp"
#include "Platform/Defaults.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using Folders = FolderList;
const std::string rclone(DropboxOwner::rclone);

// Preferences in a store of their own, with every write recorded.
struct Prefs {
    Defaults store{"dropbox-folders-test", test::freshFolder("defaults"), Defaults::Mode::Memory};
    std::vector<std::string> written;
    DropboxFolderPrefs prefs{[this](const std::string& key) { return store.value(key); },
                             [this](const json::Value& value, const std::string& key) {
                                 written.push_back(key);
                                 store.set(key, value);
                             }};
};

TEST(DropboxFolderChoices, TheLegacyListGoesToTheFirstAccountAndToRclone) {
    Prefs p;
    p.store.set("orlen.dropbox.folders", Folders{"A", "B"});
    auto legacy = p.prefs.legacy();
    EXPECT_EQ(legacy, (Folders{"A", "B"}));
    EXPECT_EQ(p.written, std::vector<std::string>{"orlen.dropbox.foldersBefore154"});
    EXPECT_EQ(p.store.value("orlen.dropbox.foldersBefore154"), json::Value(Folders{"A", "B"}));

    DropboxFolderLists lists = p.prefs.lists();
    const Folders fresh{"Movies"};
    EXPECT_EQ(lists.list("dbx-1", legacy, fresh), (Folders{"A", "B"}));
    EXPECT_EQ(lists.list("dbx-2", legacy, fresh), fresh);
    EXPECT_EQ(lists.list(rclone, legacy, fresh), (Folders{"A", "B"}));
    EXPECT_EQ(lists.list("dbx-1", legacy, {}), (Folders{"A", "B"}));
    DropboxFolderLists none;
    EXPECT_EQ(none.list(rclone, std::nullopt, fresh), fresh);

    // Once per-owner lists are stored, the shared key is no longer carried
    // over, but a copy made earlier still stands.
    p.prefs.save(lists);
    EXPECT_EQ(p.prefs.lists(), lists);
    EXPECT_EQ(p.prefs.legacy(), (Folders{"A", "B"}));
    p.store.remove("orlen.dropbox.foldersBefore154");
    p.written.clear();
    EXPECT_EQ(p.prefs.legacy(), std::nullopt);
    EXPECT_TRUE(p.written.empty());
}

TEST(DropboxFolderChoices, StoredValuesOfTheWrongTypeReadAsAbsent) {
    Prefs p;
    EXPECT_EQ(p.prefs.legacy(), std::nullopt);
    EXPECT_TRUE(p.written.empty());

    p.store.set("orlen.dropbox.folders", json::Value{"A", 3});
    EXPECT_EQ(p.prefs.legacy(), std::nullopt);
    EXPECT_TRUE(p.written.empty());

    p.store.set("orlen.dropbox.foldersByOwner", json::Value{{"dbx-1", {"A"}}, {"dbx-2", "B"}});
    EXPECT_TRUE(p.prefs.lists().byOwner.empty());
    p.store.set("orlen.dropbox.foldersByOwner", json::Value{"A"});
    EXPECT_TRUE(p.prefs.lists().byOwner.empty());

    // A copy that is not a list of text gives no legacy list and stays.
    p.store.set("orlen.dropbox.folders", Folders{"A"});
    p.store.set("orlen.dropbox.foldersBefore154", "A");
    EXPECT_EQ(p.prefs.legacy(), std::nullopt);
    EXPECT_TRUE(p.written.empty());
    EXPECT_EQ(p.store.value("orlen.dropbox.foldersBefore154"), json::Value("A"));
}

TEST(DropboxFolderChoices, MergingAddsEachMissingFolderOnceInOrder) {
    DropboxFolderLists lists;
    lists.set({"A", "B"}, "dbx-1");
    lists.merge({"A", "C", "C"}, "dbx-1", std::nullopt, {});
    EXPECT_EQ(lists.byOwner["dbx-1"], (Folders{"A", "B", "C"}));
    lists.merge({"D"}, "dbx-2", Folders{"L"}, {"F"});
    EXPECT_EQ(lists.byOwner["dbx-2"], (Folders{"F", "D"}));
}

TEST(DropboxFolderChoices, TheSelectionFollowsItsOwnerAndKeepsTheUnclaimedEdit) {
    int changes = 0;
    DropboxFolderLists stored;
    stored.set({"A"}, "dbx-x");
    DropboxFolderSelection selection(stored, Folders{"L"}, {"F"}, std::nullopt, [&] { ++changes; });
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(selection.owner(), std::nullopt);
    EXPECT_TRUE(selection.folders().empty());
    EXPECT_EQ(selection.passStart(std::nullopt), Folders{});

    selection.edit({"C"});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(selection.folders(), Folders{"C"});
    EXPECT_EQ(selection.unclaimedEdit(), Folders{"C"});
    EXPECT_EQ(selection.lists(), stored);

    EXPECT_EQ(selection.confirmed("dbx-x"), (Folders{"A", "C"}));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(selection.unclaimedEdit(), std::nullopt);
    EXPECT_EQ(selection.confirmed("dbx-x"), (Folders{"A", "C"}));
    EXPECT_EQ(changes, 2);

    // The same edit, then rclone: dropped, and rclone gets the legacy list.
    DropboxFolderSelection other(stored, Folders{"L"}, {"F"}, std::nullopt, [&] { ++changes; });
    other.edit({"C"});
    EXPECT_EQ(other.passStart(rclone), Folders{"L"});
    EXPECT_EQ(other.unclaimedEdit(), std::nullopt);
    EXPECT_EQ(other.lists().byOwner.at("dbx-x"), Folders{"A"});

    // An edit with an owner replaces that owner's list only.
    selection.load("dbx-y");
    EXPECT_EQ(selection.folders(), Folders{"F"});
    selection.edit({});
    EXPECT_TRUE(selection.lists().byOwner.at("dbx-y").empty());
    EXPECT_EQ(selection.lists().byOwner.at("dbx-x"), (Folders{"A", "C"}));
    // A pass for an owner with an empty list reads nothing; without a viewer
    // it reads the current folders as they are.
    int before = changes;
    EXPECT_EQ(selection.passStart("dbx-y"), std::nullopt);
    EXPECT_EQ(changes, before);
    EXPECT_EQ(selection.passStart("dbx-x"), (Folders{"A", "C"}));
    EXPECT_EQ(changes, before + 1);
    selection.load(std::nullopt);
    EXPECT_EQ(selection.passStart(std::nullopt), Folders{});
    EXPECT_EQ(selection.owner(), std::nullopt);
}

TEST(DropboxFolderChoices, SavingASelectionWritesTheSharedKeyOnlyWithAnOwner) {
    Prefs p;
    DropboxFolderSelection selection(DropboxFolderLists{}, std::nullopt, {"F"}, std::nullopt, [] {});
    p.prefs.save(selection);
    EXPECT_EQ(p.written, std::vector<std::string>{"orlen.dropbox.foldersByOwner"});
    EXPECT_FALSE(p.store.has("orlen.dropbox.folders"));

    selection.load("dbx-1");
    selection.edit({"A", "B"});
    p.written.clear();
    p.prefs.save(selection);
    EXPECT_EQ(p.written, (std::vector<std::string>{"orlen.dropbox.foldersByOwner", "orlen.dropbox.folders"}));
    EXPECT_EQ(p.store.value("orlen.dropbox.folders"), json::Value(Folders{"A", "B"}));
    EXPECT_EQ(p.prefs.lists(), selection.lists());

    // Back to an account after another: its list is still there.
    selection.load("dbx-2");
    selection.load("dbx-1");
    EXPECT_EQ(selection.folders(), (Folders{"A", "B"}));
}

}  // namespace
}  // namespace orlen
