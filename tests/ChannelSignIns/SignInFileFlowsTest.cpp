// The sign-ins file: the pass phrase asked twice or generated, the file
// written whole for this user alone, a store that never answers, and the
// import's source and notices. The capture and the import are the test's;
// the seal and the file are real.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChannelKeys/SignInPhrase.hpp"
#include "ChannelKeys/SignInSeal.hpp"
#include "ChannelSignIns/SignInFileFlows.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "support/LoopWaits.hpp"
#include "ChannelSignIns/KeptClipboard.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Phrase = SignInFileFlows::Phrase;

// Drives the export and import flows with scripted answers: the cards answer from queues and keep
// what they were shown, the file panel answers at once, and the fixture's closures supply the
// captured jars and take the import. An export needs a phrase, a path and the jars, and tells its
// outcome as a notice, so the tests wait on the notice count before they look at the file. The
// import closure really opens the seal, which is how a wrong phrase fails. One test leaves the
// flows aside and kills a child process that is busy writing with AtomicFile.
struct FileCards final : SignInFileFlows::Cards {
    std::deque<Phrase> phrases;
    // An entry of nullopt is a scripted cancel.
    std::deque<std::optional<std::string>> secrets;
    std::vector<std::pair<std::string, std::string>> notices;
    std::vector<std::string> codes;
    void notice(const std::string& title, const std::string& message) override { notices.emplace_back(title, message); }
    bool showCode(const std::string&, const std::string&, const std::string&, const std::string& code) override {
        codes.push_back(code);
        return true;
    }
    std::optional<std::string> askSecret(const std::string&, const std::string&, const std::string&,
                                         const std::string&) override {
        // A card the test did not script reads as a cancel, so a flow that asks too often ends
        // instead of hanging.
        if (secrets.empty()) return std::nullopt;
        auto next = secrets.front();
        secrets.pop_front();
        return next;
    }
    std::optional<bool> choose(const std::string&, const std::string&, const std::string&,
                               const std::string&) override {
        return std::nullopt;
    }
    bool confirm(const std::string&, const std::string&, const std::string&) override { return false; }
    Phrase askNewPhrase(const std::string&, const std::string&, const std::string&) override {
        // A default Phrase is the cancelled card: phraseForExport gives no result and no notice
        // for it.
        if (phrases.empty()) return {};
        auto next = phrases.front();
        phrases.pop_front();
        return next;
    }
};

// One path answers both the save and the open panel, and nullopt is a dismissed panel. The
// callback runs before save or open returns. The suggested names are kept for saves alone.
struct ChosenFiles final : SignInFileFlows::Files {
    std::optional<fs::path> path;
    std::vector<std::string> names;
    void save(const std::string&, const std::string& name, std::function<void(std::optional<fs::path>)> chosen) override {
        names.push_back(name);
        chosen(path);
    }
    void open(const std::string&, std::function<void(std::optional<fs::path>)> chosen) override { chosen(path); }
};

// A single jar is enough to make the export's notice say "1 channel".
SignInBundle::Jar signedInJar(const std::string& id) {
    return SignInBundle::Jar(id, {SignInBundle::Cookie("sid", "v", ".example.com", "/", true, true, 2e9)});
}

// The flows are built last, over members declared before them, and the closures read captured and
// write imports through this. A test therefore changes an answer by assigning the member before it
// starts a flow, without building the flows again.
struct SignInFile : ::testing::Test {
    NotificationCenter center;
    Defaults defaults{"file-flows-test", test::freshFolder("file-flows"), Defaults::Mode::Memory};
    test::TestAccount account{defaults, center, {"https://accounts.example", true, Clock::system(), nullptr, {}}};
    AccountSession session{account.kit};
    FileCards cards;
    test::KeptClipboard clipboard;
    ChosenFiles files;
    // An engaged but empty value is a capture that answered with no channels; nullopt is the store
    // that never answered. The two lead to different notices.
    std::optional<SignInFileFlows::Jars> captured = SignInFileFlows::Jars{};
    struct Imported {
        std::string passphrase, source;
        Bytes sealed;
    };
    std::vector<Imported> imports;
    fs::path folder = test::freshFolder("file-flows-out");
    std::unique_ptr<SignInFileFlows> flows = std::make_unique<SignInFileFlows>(SignInFileFlows::Parts{
        session, cards, clipboard, files,
        [this](std::function<void(std::optional<SignInFileFlows::Jars>)> done) { done(captured); },
        [this](std::string passphrase, Bytes sealed, std::string source,
               std::function<void(SignInFileFlows::ImportResult)> done) {
            // Recorded before the seal is tried, so an import that fails on a wrong phrase still
            // leaves its entry here.
            imports.push_back({passphrase, source, sealed});
            try {
                SignInSeal::open(sealed, passphrase);
                // The count is 0 whatever the file holds, hence "Copied 0 channel sign-ins" below.
                done(0);
            } catch (...) {
                // A seal that does not open throws; the exception itself is passed on, so the flow
                // has an error to tell.
                done(std::unexpected(std::current_exception()));
            }
        },
        "test-host", [] { return 1'700'000'000.0; }});

    // The export's notices can come on a later turn of the loop. They pile up over a test, so the
    // count is the running total: 1, 2, then 3 in the export test.
    bool waitNotice(std::size_t count) {
        return test::pollFor([&] { return cards.notices.size() >= count; });
    }
};

// Each row scripts the phrase cards and the repeat cards. A short phrase costs a notice and a new
// phrase card before any repeat is asked; a repeat that differs, even by the case of one letter,
// costs a notice and starts over with both cards. Cancelling either card ends it without a notice.
TEST_F(SignInFile, APhraseIsAskedTwiceAndNeedsTwelveLettersOrDigits) {
    struct Case {
        std::vector<Phrase> phrases;
        std::vector<std::optional<std::string>> again;
        std::optional<std::string> result;
        std::size_t notices;
    };
    const Phrase shortOne{Phrase::Kind::typed, "abc-def-ghi-jk"};  // 11 once the dashes go
    const Phrase good{Phrase::Kind::typed, "correct horse battery"};
    const std::vector<Case> cases = {
        {{shortOne, good}, {"correct horse battery"}, "correct horse battery", 1},
        {{good, good}, {"correct horse batterY", "correct horse battery"}, "correct horse battery", 1},
        {{good}, {std::nullopt}, std::nullopt, 0},
        {{Phrase{}}, {}, std::nullopt, 0},
        {{Phrase{Phrase::Kind::typed, ""}}, {}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // Assigning drops whatever the row before left unasked, so no row can feed the next one.
        cards.phrases.assign(c.phrases.begin(), c.phrases.end());
        cards.secrets.assign(c.again.begin(), c.again.end());
        cards.notices.clear();
        EXPECT_EQ(flows->phraseForExport(), c.result);
        // The typed but empty phrase expects 0 notices: an empty field is a cancel, not a phrase
        // that is too short.
        EXPECT_EQ(cards.notices.size(), c.notices);
    }
    // Without its dash this has 10 characters; the next one has 12, the least that passes, as the
    // 11 of shortOne did not.
    EXPECT_FALSE(SignInFileFlows::longEnough("abcde-fghjk"));
    EXPECT_TRUE(SignInFileFlows::longEnough("abcde-fghjk-mn"));
    // Phrases the user typed must not reach the clipboard; this is checked before the generated
    // code puts one there.
    EXPECT_TRUE(clipboard.offered.empty());

    // A generated code is shown read-only and offered on the clipboard.
    cards.phrases = {Phrase{Phrase::Kind::generated, {}}};
    auto code = flows->phraseForExport();
    ASSERT_TRUE(code);
    EXPECT_EQ(SignInPhrase::normalize(*code).size(), SignInPhrase::codeLength);
    // One card, one offer, and both the very string returned: a user who kept another code could
    // not open the file again.
    EXPECT_EQ(cards.codes, std::vector<std::string>{*code});
    EXPECT_EQ(clipboard.offered, std::vector<std::string>{*code});
}

TEST_F(SignInFile, TheExportWritesTheWholeFileForThisUserAlone) {
    const fs::path path = folder / SignInFileFlows::defaultName;
    files.path = path;
    cards.phrases = {Phrase{Phrase::Kind::typed, "correct horse battery"}};
    cards.secrets = {"correct horse battery"};
    ::umask(022);
    flows->exportFlow();
    ASSERT_TRUE(waitNotice(1));
    EXPECT_EQ(files.names, std::vector<std::string>{"Orlen sign-ins.orlensignins"});
    EXPECT_EQ(cards.notices[0].first, "Saved sign-ins for 0 channels.");
    EXPECT_EQ(cards.notices[0].second, SignInFileFlows::savedMessage);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The umask of 022 set above would turn a plain 0666 into 0644, readable by others, so 0600
    // here cannot come from the defaults.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto bytes = AtomicFile::read(path);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->starts_with(SignInSeal::magicV2));
    // The opening bytes alone would also match a file that was cut short, so it is opened with the
    // phrase as well.
    EXPECT_NO_THROW(SignInSeal::open(Bytes(bytes->begin(), bytes->end()), "correct horse battery"));

    // One channel: the singular; the earlier file replaced.
    captured = SignInFileFlows::Jars{signedInJar("netflix")};
    // A phrase other than the first export's, so that opening the file with it proves the old
    // content is gone.
    cards.phrases = {Phrase{Phrase::Kind::typed, "another long phrase"}};
    cards.secrets = {"another long phrase"};
    flows->exportFlow();
    ASSERT_TRUE(waitNotice(2));
    EXPECT_EQ(cards.notices[1].first, "Saved sign-ins for 1 channel.");
    const std::string second = AtomicFile::read(path).value_or("");
    EXPECT_NO_THROW(SignInSeal::open(Bytes(second.begin(), second.end()), "another long phrase"));

    // A store that never answers: code 6's sentence, the file untouched.
    const auto before = AtomicFile::read(path);
    captured = std::nullopt;
    cards.phrases = {Phrase{Phrase::Kind::typed, "correct horse battery"}};
    cards.secrets = {"correct horse battery"};
    flows->exportFlow();
    ASSERT_TRUE(waitNotice(3));
    EXPECT_EQ(cards.notices[2],
              (std::pair<std::string, std::string>{"Could not save sign-ins.", SignInFileFlows::NotAnswered().what()}));
    // The content must still be the second export's, byte for byte: a failed capture may not cost
    // the user the file already there.
    EXPECT_EQ(AtomicFile::read(path), before);
    // A cancelled save panel: nothing at all.
    files.path = std::nullopt;
    captured = SignInFileFlows::Jars{};
    cards.phrases = {Phrase{Phrase::Kind::typed, "correct horse battery"}};
    cards.secrets = {"correct horse battery"};
    flows->exportFlow();
    // No notice is expected, so there is none to wait for; the posted work is run out first, and
    // then the count must still be 3.
    EXPECT_TRUE(test::drainPosted());
    EXPECT_EQ(cards.notices.size(), 3u);
}

TEST_F(SignInFile, AWriteKilledHalfwayKeepsTheOldFile) {
    const fs::path path = folder / "killed.orlensignins";
    // The write gives back something that tests false on success.
    ASSERT_FALSE(AtomicFile::write(path, "the old file", 0600));
    // The pipe tells the parent when the child is about to write, so the kill does not land while
    // the child is still starting.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // 64 << 20 is 67,108,864 bytes, large enough that the kill is likely to fall inside a
        // write. The string is filled before "go" is sent, so that time is not part of the race.
        const std::string big(64 << 20, 'x');
        (void)!::write(ready[1], "go", 2);
        // The child never leaves this loop by itself, so it cannot run on into the parent's
        // assertions; SIGKILL ends it.
        for (;;) AtomicFile::write(path, big, 0600);
    }
    ::close(ready[1]);
    char go[2];
    // The parent closed its own write end first: if the child dies early, this read returns 0 and
    // fails instead of blocking for good.
    ASSERT_EQ(::read(ready[0], go, 2), 2);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child has been reaped by now, so nothing writes to the path while it is read.
    auto now = AtomicFile::read(path);
    ASSERT_TRUE(now);
    // Either whole content is right, since the kill may come before the first write took effect or
    // after it. Any other size or content is a partial write.
    EXPECT_TRUE(*now == "the old file" || *now == std::string(64 << 20, 'x')) << "a half-written file: "
                                                                              << now->size() << " bytes";
}

TEST_F(SignInFile, TheImportTellsTheCountOrTheSealsErrorAndNamesItsSource) {
    const fs::path path = folder / "in.orlensignins";
    // The smallest content will do, because the import closure opens the seal and does not parse
    // what is inside.
    const Bytes sealed = SignInSeal::seal(asBytes(std::string_view("{}")), "correct horse battery");
    ASSERT_FALSE(AtomicFile::write(path, std::string_view(reinterpret_cast<const char*>(sealed.data()), sealed.size()), 0600));
    files.path = path;
    cards.secrets = {"correct horse battery"};
    flows->importFlow();
    // Unlike the export, the import is checked without a wait: the panel, the cards and the
    // closure all answer within the call.
    ASSERT_EQ(imports.size(), 1u);
    // Nobody is signed in yet, so the source is the plain word; after the sign-in below it is
    // derived from the account.
    EXPECT_EQ(imports[0].source, "file");
    EXPECT_EQ(imports[0].sealed, sealed);
    ASSERT_EQ(cards.notices.size(), 1u);
    EXPECT_EQ(cards.notices[0].first, "Copied 0 channel sign-ins");
    EXPECT_EQ(cards.notices[0].second, SignInFileFlows::importedMessage);

    account.signIn("token.sig", "Ana@Example.com ", "sync-ana");
    cards.secrets = {"wrong horse battery"};
    flows->importFlow();
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[1].source, SignInBinding::accountOf("ana@example.com"));
    ASSERT_EQ(cards.notices.size(), 2u);
    EXPECT_EQ(cards.notices[1].first, "Could not open the sign-ins file.");
    EXPECT_FALSE(cards.notices[1].second.empty());

    // An empty pass phrase is a cancel.
    cards.secrets = {std::string()};
    flows->importFlow();
    // Still 2 from the imports before: the sealed bytes were not passed on, and the cancel was not
    // told as an error.
    EXPECT_EQ(imports.size(), 2u);
    EXPECT_EQ(cards.notices.size(), 2u);
}

}  // namespace
}  // namespace orlen
