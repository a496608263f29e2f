// The seal of an install folder and the checks the swap helper makes before
// anything moves: where the staged copy sits and whose seal it carries.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Core/Base64.hpp"
#include "Core/Json.hpp"
#include "QXUSwap/Seal.hpp"
#include "QXUSwapHelper/StagingCheck.hpp"
#include "SwapTestSupport.hpp"

using namespace qx;
using namespace swaptest;

namespace {

// The whole report expected when no team is given. It is compared as a one-element vector, so a
// changed word or a second line fails the test.
std::string noTeamLine() { return "no --team given: the copied bundle's signature is checked for validity only"; }

}  // namespace

// One tree is sealed once and then changed and restored in place, row after row, so the rows
// depend on each other through it. The edits to the seal files come last, because they leave the
// tree without its first seal.
TEST(Seal, AnUnchangedTreeVerifiesAndAnyChangeIsCaught) {
    fs::path top = test::freshFolder("seal");
    const std::string app = (top / "App").string();
    makeBundle(app, "com.example.app", "1", "2");
    // The link and the empty folder have to exist before sealing, since later rows retarget or
    // remove them. The empty folder holds no file, so its loss shows only if folders are recorded
    // in their own right.
    fs::create_symlink("data.txt", top / "App/share/alias.txt");
    fs::create_directories(top / "App/lib/empty");
    auto key = Seal::KeyPair::generate();
    // No publisher keys are given, yet the sealed tree verifies below: without a team, the signer
    // need not be a known key.
    Seal seal({});
    EXPECT_EQ(seal.verify(app, std::nullopt), Seal::kUnsealed);
    ASSERT_EQ(Seal::seal(app, key), std::nullopt);
    EXPECT_EQ(seal.verify(app, std::nullopt), Seal::kValid);
    EXPECT_EQ(seal.verify(app, std::string()), Seal::kValid) << "an empty team is no team";

    // Each undo must restore exactly what its make changed, or the next row starts from a tree
    // that already fails. The first row swaps one digit for another, so the file keeps its length
    // and only its content can give the change away.
    struct Change {
        const char* what;
        std::function<void()> make, undo;
    } changes[] = {
        {"one byte of a file",
         [&] { writeFile(top / "App/share/data.txt", "data of com.example.app 3\n"); },
         [&] { writeFile(top / "App/share/data.txt", "data of com.example.app 2\n"); }},
        {"a file's mode", [&] { ::chmod((top / "App/share/data.txt").c_str(), 0600); },
         [&] { ::chmod((top / "App/share/data.txt").c_str(), 0644); }},
        {"a file added", [&] { writeFile(top / "App/share/extra", ""); }, [&] { fs::remove(top / "App/share/extra"); }},
        {"a program put beside the seal files",
         [&] { writeFile(top / "App/_CodeSignature/run.sh", "#!/bin/sh\n"); },
         [&] { fs::remove(top / "App/_CodeSignature/run.sh"); }},
        {"a folder removed", [&] { fs::remove(top / "App/lib/empty"); },
         [&] { fs::create_directories(top / "App/lib/empty"); }},
        {"a link retargeted",
         [&] {
             // The old link has to go first, because create_symlink fails when the name is already
             // taken.
             fs::remove(top / "App/share/alias.txt");
             fs::create_symlink("../bin/orlen-player", top / "App/share/alias.txt");
         },
         [&] {
             fs::remove(top / "App/share/alias.txt");
             fs::create_symlink("data.txt", top / "App/share/alias.txt");
         }},
        {"a file put where a link was",
         [&] {
             fs::remove(top / "App/share/alias.txt");
             // These are the same bytes the link led to in data.txt. A check that read through
             // links would see no difference, so the kind of entry has to be recorded too.
             writeFile(top / "App/share/alias.txt", "data of com.example.app 2\n");
         },
         [&] {
             fs::remove(top / "App/share/alias.txt");
             fs::create_symlink("data.txt", top / "App/share/alias.txt");
         }},
    };
    for (auto& c : changes) {
        c.make();
        EXPECT_EQ(seal.verify(app, std::nullopt), Seal::kChanged) << c.what;
        c.undo();
        // Without this second check, a leftover of one row could produce the kChanged of the next
        // and hide a change that goes unnoticed.
        EXPECT_EQ(seal.verify(app, std::nullopt), Seal::kValid) << "after undoing " << c.what;
    }

    // The manifest is what the key signed: any edit of it, or another
    // signature, fails the signature.
    const fs::path manifest = top / "App" / Seal::kFolder / Seal::kManifest;
    std::string bytes = slurp(manifest);
    // A trailing space leaves the JSON meaning the same, so this fails only because the signature
    // covers the manifest's exact bytes and not its parsed content.
    writeFile(manifest, bytes + " ");
    EXPECT_EQ(seal.verify(app, std::nullopt), Seal::kBadSignature);
    // The good manifest goes back first, so that the next failure can come from the signature
    // alone.
    writeFile(manifest, bytes);
    // 64 is the length of a real signature, so the refusal comes from the content and not from the
    // size.
    writeFile(top / "App" / Seal::kFolder / Seal::kSignature, std::string(64, 'x'));
    EXPECT_EQ(seal.verify(app, std::nullopt), Seal::kBadSignature);
    // With the signature file gone the tree counts as unsealed, not as badly signed, even though
    // the manifest is still there.
    fs::remove(top / "App" / Seal::kFolder / Seal::kSignature);
    EXPECT_EQ(seal.verify(app, std::nullopt), Seal::kUnsealed);
    // A link to a sealed tree is not a sealed tree.
    ASSERT_EQ(Seal::seal(app, key), std::nullopt);
    // The tree was sealed afresh just above and the alias lies beside it, not in it, so the result
    // can only come from the path being a link.
    fs::create_directory_symlink(top / "App", top / "Alias");
    EXPECT_EQ(seal.verify((top / "Alias").string(), std::nullopt), Seal::kUnsealed);
}

// Seal::seal returns the reason for a refusal, or nullopt once the tree is sealed. The last two
// rows are the counterpart to the refusals: links as such are allowed, even with nothing at their
// target, as long as they stay inside.
TEST(Seal, RefusesTreesASealMayNotHold) {
    fs::path top = test::freshFolder("unsealable");
    auto key = Seal::KeyPair::generate();
    struct Case {
        const char* what;
        // Receives the bundle's top folder and adds the one entry under test to an otherwise
        // ordinary bundle.
        std::function<void(const fs::path&)> plant;
        bool sealable;
    } cases[] = {
        {"an absolute link", [](const fs::path& b) { fs::create_symlink("/etc/passwd", b / "share/abs"); }, false},
        {"a link climbing out", [](const fs::path& b) { fs::create_symlink("../../x", b / "share/up"); }, false},
        {"a link out through another link",
         [](const fs::path& b) {
             fs::create_directories(b / "a/b");
             fs::create_symlink("../..", b / "a/b/top");      // the tree's top: inside
             // Tidied as text, a/b/top/.. becomes a/b, which looks inside. Followed step by step,
             // a/b/top leads to the bundle's top and the .. then leaves it, so links must be
             // resolved along the way for this to be caught.
             fs::create_symlink("a/b/top/..", b / "escape");  // one above the top
         },
         false},
        {"a loop of links",
         [](const fs::path& b) {
             // l2 does not exist yet, which is fine: making a link does not look at its target.
             // The loop closes with the next line.
             fs::create_symlink("l2", b / "l1");
             fs::create_symlink("l1", b / "l2");
         },
         false},
        {"a set-user bit", [](const fs::path& b) { ::chmod((b / "bin/orlen-player").c_str(), 04755); }, false},
        {"a FIFO", [](const fs::path& b) { ::mkfifo((b / "share/pipe").c_str(), 0644); }, false},
        {"a link inside", [](const fs::path& b) { fs::create_symlink("../bin/orlen-player", b / "share/p"); }, true},
        {"a dangling link inside", [](const fs::path& b) { fs::create_symlink("gone", b / "share/g"); }, true},
    };
    int n = 0;
    for (auto& c : cases) {
        // Each case gets a new folder (0, 1, 2 and so on), so an entry planted for one cannot
        // cause the refusal of another.
        fs::path bundle = top / std::to_string(n++);
        makeBundle(bundle, "com.x", "1", "1");
        c.plant(bundle);
        auto why = Seal::seal(bundle.string(), key);
        EXPECT_EQ(!why.has_value(), c.sealable) << c.what << ": " << why.value_or("sealed");
        if (c.sealable) {
            // Sealing and verifying must agree on what a tree may hold: what one accepts, the
            // other must not reject.
            EXPECT_EQ(Seal({}).verify(bundle.string(), std::nullopt), Seal::kValid) << c.what;
        }
    }
}

TEST(Seal, KeyIDsAreTenBase32CharactersOfTheKeysDigest) {
    Seal::PublicKey zero{};
    // SHA-256 of 32 zero bytes begins 66 68 7a ad f8 62 bd: base32 "MZUHVLPYMK".
    EXPECT_EQ(Seal::keyID(zero), "MZUHVLPYMK");
    auto key = Seal::KeyPair::generate();
    EXPECT_EQ(Seal::parseKey(Seal::keyText(key.publicKey)), key.publicKey);
    // Spaces, semicolons, newlines and commas all separate keys, the order is kept, and the
    // trailing comma does not add an empty key.
    EXPECT_EQ(Seal::parseKeys(" " + Seal::keyText(key.publicKey) + ";\n" + Seal::keyText(zero) + ","),
              (std::vector<Seal::PublicKey>{key.publicKey, zero}));
    // This is well-formed base64, but it decodes to three bytes, too few for a key. Malformed text
    // gives nullopt, while empty text below gives an empty list; callers have to tell the two
    // apart.
    EXPECT_EQ(Seal::parseKeys("AAAA"), std::nullopt);
    EXPECT_EQ(Seal::parseKeys(""), std::vector<Seal::PublicKey>{});
    // The team a build's keys name: the first key's, empty for none, none when malformed.
    EXPECT_EQ(Seal::teamOfKeys(Seal::keyText(zero) + ";" + Seal::keyText(key.publicKey)), "MZUHVLPYMK");
    EXPECT_EQ(Seal::teamOfKeys(""), "");
    // One malformed key spoils the whole list, although the first key alone would have named a
    // team.
    EXPECT_EQ(Seal::teamOfKeys(Seal::keyText(zero) + ";AAAA"), std::nullopt);
    EXPECT_EQ(Seal::KeyPair::fromSeed("short"), std::nullopt);
}

// Three bundles cover the cases: one without a seal, one sealed by an unknown key and one sealed
// by the publisher. Only the publisher's key is handed to the Seal object, so a team can be
// satisfied by that key alone.
TEST(SignatureCheck, SentencesForEachWayASealFails) {
    fs::path top = test::freshFolder("signature");
    const auto publisher = testPublisher();
    const auto foreign = Seal::KeyPair::generate();
    const Seal seal({publisher.publicKey});
    const std::string team = Seal::keyID(publisher.publicKey);
    const std::string foreignTeam = Seal::keyID(foreign.publicKey);

    const std::string unsealed = (top / "Unsealed").string();
    makeBundle(unsealed, "com.x", "1", "1");
    const std::string adHoc = (top / "AdHoc").string();
    makeBundle(adHoc, "com.x", "1", "2");
    ASSERT_EQ(Seal::seal(adHoc, foreign), std::nullopt);
    const std::string published = (top / "Published").string();
    makeBundle(published, "com.x", "1", "3");
    ASSERT_EQ(Seal::seal(published, publisher), std::nullopt);

    using T = std::optional<std::string>;
    struct Case {
        std::string path;
        T team;
        // nullopt means the bundle is accepted; otherwise the full sentence must match, path and
        // status number included.
        std::optional<std::string> refusal;
    } cases[] = {
        {unsealed, std::nullopt, "the code signature of " + unsealed + " does not verify (OSStatus -67062)"},
        {unsealed, team, "the code signature of " + unsealed + " does not verify as team " + team + " (OSStatus -67062)"},
        {adHoc, std::nullopt, std::nullopt},
        {adHoc, std::string(), std::nullopt},
        {published, std::nullopt, std::nullopt},
        {published, team, std::nullopt},
        {adHoc, team, "the code signature of " + adHoc + " does not verify as team " + team + " (OSStatus -67050)"},
        // A foreign key that carries the team id asked for is still not the publisher's.
        {adHoc, foreignTeam,
         "the code signature of " + adHoc + " does not verify as team " + foreignTeam + " (OSStatus -67050)"},
        // The team's form is checked before any seal or key is read.
        {unsealed, std::string("AB\"CD12345"), "the team id AB\"CD12345 is not ten capital letters and digits"},
        {published, std::string("ab12345678"), "the team id ab12345678 is not ten capital letters and digits"},
        {published, team + "0", "the team id " + team + "0 is not ten capital letters and digits"},
        {(top / "none").string(), std::nullopt, (top / "none").string() + " has no readable code signature"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(signatureRefusal(seal, c.path, c.team), c.refusal) << c.path << " team " << c.team.value_or("-");

    Report quiet(std::nullopt, "shim");
    // The foreign seal is accepted because no team was asked for, and the report line is what
    // tells the user that the signer was not checked.
    EXPECT_EQ(copySignatureRefusal(seal, adHoc, std::nullopt, quiet), std::nullopt);
    EXPECT_EQ(quiet.lines(), std::vector<std::string>{noTeamLine()});
    // A separate report, since the first already holds a line and this one must be shown to stay
    // empty.
    Report withTeam(std::nullopt, "shim");
    EXPECT_EQ(copySignatureRefusal(seal, published, team, withTeam), std::nullopt);
    EXPECT_TRUE(withTeam.lines().empty());
    // This comes last because it damages the published bundle for good. The key still matches the
    // team, so the refusal that follows is due to the changed file alone.
    writeFile(fs::path(published) / "share/data.txt", "changed\n");
    EXPECT_EQ(copySignatureRefusal(seal, published, team, withTeam),
              "the code signature of " + published + " does not verify as team " + team + " (OSStatus -67054)");
}

TEST(StagingCheck, RefusesEveryPlaceThatIsOrHoldsTheInstallation) {
    // Resolving links in the test folder's own path first keeps the expected messages in the same
    // spelling as the paths passed in.
    fs::path top = fs::canonical(test::freshFolder("staging"));
    const std::string apps = (top / "Apps").string();
    const std::string dest = apps + "/Orlen";
    // This path begins with the whole text of dest. A prefix comparison that ignored the folder
    // boundary would place a container under "Orlen Next" inside "Orlen" and name the wrong
    // bundle.
    const std::string final = apps + "/Orlen Next";
    makeBundle(dest, "com.o", "1", "1");
    makeBundle(final, "com.o", "1", "1");
    fs::create_directories(top / "cache/QXUpdate-good");
    fs::create_directories(top / "cache/plain");
    // The target would be accepted and the link's name has the right prefix, so the refusal shows
    // that the container is examined without following the link.
    fs::create_directory_symlink(top / "cache/QXUpdate-good", top / "cache/QXUpdate-link");
    // This folder and the next carry the staging prefix on purpose, so that they pass the name
    // check and are refused for where they lie.
    fs::create_directories(dest + "/QXUpdate-inside");
    fs::create_directories(final + "/share/QXUpdate-deep");
    fs::create_directories(top / "QXUpdate-above/Apps2");
    const std::vector<std::string> installation = {apps, dest, final};
    const std::vector<std::string> bundles = {dest, final};
    auto head = [](const std::string& c) { return "the staging container " + c; };

    struct Case {
        std::string container;
        std::vector<std::string> installation;
        std::optional<std::string> refusal;
    } cases[] = {
        {(top / "cache/QXUpdate-good").string(), installation, std::nullopt},
        {(top / "cache/none").string(), installation, head((top / "cache/none").string()) + " is not a folder"},
        {(top / "cache/QXUpdate-link").string(), installation,
         head((top / "cache/QXUpdate-link").string()) + " is not a folder"},
        {(top / "cache/plain").string(), installation,
         head((top / "cache/plain").string()) + " is not an updater staging folder (QXUpdate-...)"},
        // Inside the installed bundle, and inside the one at the final name.
        {dest + "/QXUpdate-inside", installation, head(dest + "/QXUpdate-inside") + " is inside the bundle " + dest},
        {final + "/share/QXUpdate-deep", installation,
         head(final + "/share/QXUpdate-deep") + " is inside the bundle " + final},
        // Inside the bundle, found by its name alone.
        {dest + "/QXUpdate-inside", {apps}, head(dest + "/QXUpdate-inside") + " is inside the bundle " + dest},
    };
    for (const auto& c : cases) EXPECT_EQ(stagingRefusal(c.container, c.installation, bundles), c.refusal) << c.container;

    // A "QXUpdate-" folder that is the installation's folder, or above it
    // (also under another spelling of its path).
    const std::string above = (top / "QXUpdate-above").string();
    const std::string apps2 = above + "/Apps2";
    makeBundle(apps2 + "/Orlen", "com.o", "1", "1");
    const std::vector<std::string> inAbove = {apps2, apps2 + "/Orlen"};
    // The message names the installation path that is held, here the Apps2 folder one level below
    // the container.
    EXPECT_EQ(stagingRefusal(above, inAbove, {apps2 + "/Orlen"}), head(above) + " is or holds the installation (" + apps2 + ")");
    fs::create_directories(top / "QXUpdate-apps");
    makeBundle(top / "QXUpdate-apps/Orlen", "com.o", "1", "1");
    const std::string beside = (top / "QXUpdate-apps").string();
    // Here the container is itself the folder the bundle sits in, so equality has to count as well
    // as being above.
    EXPECT_EQ(stagingRefusal(beside, {beside, beside + "/Orlen"}, {beside + "/Orlen"}),
              head(beside) + " is or holds the installation (" + beside + ")");
    // The installation spelt in capitals is the same place.
    std::string upper = beside;
    // 13 is the length of "QXUpdate-apps". rfind takes the last occurrence, so only the final
    // folder's name changes and the path above it keeps its spelling.
    upper.replace(upper.rfind("QXUpdate-apps"), 13, "QXUPDATE-APPS");
    // On a case-sensitive disk the capitals name no existing folder, so this match has to come
    // from comparing names without regard to case, not from looking the folder up.
    EXPECT_EQ(stagingRefusal(beside, {upper}, {}), head(beside) + " is or holds the installation (" + upper + ")");
    // Held under another spelling of its path, which names the same folders.
    const std::string other = "/proc/self/root" + apps2;
    // /proc/self/root leads to the process's own root folder, so the two paths share no leading
    // text and only the identity of the folders can show they are the same.
    EXPECT_EQ(stagingRefusal(above, {other}, {}), head(above) + " is or holds the installation (" + other + ")");
    // The same for bundles: the container is spelt plainly and the bundle through /proc, and the
    // message repeats the bundle as it was passed in.
    EXPECT_EQ(stagingRefusal(dest + "/QXUpdate-inside", {apps}, {"/proc/self/root" + dest}),
              head(dest + "/QXUpdate-inside") + " is inside the bundle /proc/self/root" + dest);
    std::string upperDest = dest;
    upperDest.replace(upperDest.rfind("Orlen"), 5, "ORLEN");
    EXPECT_EQ(stagingRefusal(dest + "/QXUpdate-inside", {apps}, {upperDest}),
              head(dest + "/QXUpdate-inside") + " is inside the bundle " + upperDest);

    // Giving a folder to another account needs root, so for other users this part does not run.
    // The folder's place and name are otherwise acceptable, which leaves its owner as the only
    // ground for refusal.
    if (::geteuid() == 0) {
        fs::create_directories(top / "cache/QXUpdate-theirs");
        ASSERT_EQ(::chown((top / "cache/QXUpdate-theirs").c_str(), 4321, 4321), 0);
        EXPECT_EQ(stagingRefusal((top / "cache/QXUpdate-theirs").string(), installation, bundles),
                  head((top / "cache/QXUpdate-theirs").string()) + " is not this account's");
    }
}

TEST(StagingCheck, AncestorIdentitiesRunFromThePathToTheRoot) {
    fs::path top = fs::canonical(test::freshFolder("ancestors"));
    fs::create_directories(top / "a/b");
    // With true the path itself comes first, then each folder above it up to the root.
    auto ids = ancestorIDs((top / "a/b").string(), true);
    // This must stop the test if it fails, because the lines below index into the vector.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[0], fileID((top / "a/b").string(), false));
    EXPECT_EQ(ids[1], fileID((top / "a").string(), false));
    EXPECT_EQ(ids.back(), fileID("/", false));
    auto without = ancestorIDs((top / "a/b/missing").string(), false);
    EXPECT_EQ(without, ids) << "a missing path is skipped; without itself it starts at its folder";
    // A relative path yields an empty list instead of being resolved against the current folder.
    EXPECT_EQ(ancestorIDs("relative", true), std::vector<FileID>{});
}

TEST(Seal, TheManifestIsReadStrictly) {
    fs::path top = test::freshFolder("strict");
    const std::string app = (top / "App").string();
    makeBundle(app, "com.x", "1", "1");
    const auto key = Seal::KeyPair::generate();
    ASSERT_EQ(Seal::seal(app, key), std::nullopt);
    const fs::path manifest = top / "App" / Seal::kFolder / Seal::kManifest;
    const std::string written = slurp(manifest);
    auto doc = orlen::json::parse(written);
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["format"], "orlen-seal1");
    EXPECT_EQ((*doc)["keyid"], Seal::keyID(key.publicKey));
    EXPECT_EQ((*doc)["key"], Seal::keyText(key.publicKey));
    // This also supports the edits below: since writing the parsed document again gives identical
    // bytes, an edited manifest differs only by its edit.
    EXPECT_EQ(orlen::json::canonical(*doc), written) << "written by the canonical writer";
    Seal::PublicKey sealedBy{};
    // The optional third argument receives the key that made the seal, even though this Seal
    // object knows no keys.
    EXPECT_EQ(Seal({}).verify(app, std::nullopt, &sealedBy), Seal::kValid);
    EXPECT_EQ(sealedBy, key.publicKey);

    // Each edit is signed again by the same key: the signature holds, the
    // manifest does not read.
    struct Edit {
        const char* what;
        std::function<void(orlen::json::Value&)> make;
    } edits[] = {
        {"another key id", [](orlen::json::Value& d) { d["keyid"] = "AAAAAAAAAA"; }},
        {"another format", [](orlen::json::Value& d) { d["format"] = "orlen-seal2"; }},
        {"a member it does not know", [](orlen::json::Value& d) { d["extra"] = true; }},
        {"an entry member it does not know", [](orlen::json::Value& d) { d["entries"][0]["owner"] = 0; }},
        {"no key id", [](orlen::json::Value& d) { d.erase("keyid"); }},
    };
    for (auto& e : edits) {
        // Working on a copy keeps the edits from adding up, so each row is refused for its own
        // change.
        auto edited = *doc;
        e.make(edited);
        const std::string bytes = orlen::json::canonical(edited);
        writeFile(manifest, bytes);
        // Without a fresh signature every row would fail on the signature, and the strict reading
        // of the manifest would go untested. Both kinds of failure are reported as kBadSignature.
        writeFile(top / "App" / Seal::kFolder / Seal::kSignature, *Seal::sign(key, bytes));
        EXPECT_EQ(Seal({}).verify(app, std::nullopt), Seal::kBadSignature) << e.what;
    }
}

TEST(Seal, ArchiveSignaturesCoverExactlyTheBytes) {
    const auto key = Seal::KeyPair::generate();
    const std::string bytes = "the archive's bytes";
    auto signature = Seal::sign(key, bytes);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->size(), 64u);
    EXPECT_TRUE(Seal::signatureVerifies(key.publicKey, bytes, *signature));
    EXPECT_FALSE(Seal::signatureVerifies(key.publicKey, bytes + " ", *signature));
    EXPECT_FALSE(Seal::signatureVerifies(Seal::KeyPair::generate().publicKey, bytes, *signature));
    // Dropping the first byte leaves 63. A signature of the wrong length must give false, like any
    // other that does not match.
    EXPECT_FALSE(Seal::signatureVerifies(key.publicKey, bytes, signature->substr(1)));
}
