// The update's download, proofs and staging: the feed and archives served
// over TLS by a server of the tests' own, archives sealed and signed by the
// orlen-seal tool with a key of the test's own, unpacked into a staging root
// shaped like the real one; and the pending update record.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/Hex.hpp"
#include "Core/Sha256.hpp"
#include "ServiceRig.hpp"
#include "UpdaterService/StagingFolder.hpp"
#include "support/FakeService.hpp"

using namespace updaterservicetest;

namespace {

// Drives downloadAndVerify() with archives that are sound or wrong in a chosen respect, and checks
// the refusal text and what stays on disk. release() lays out, seals and packs a copy, offer()
// serves it with a feed naming its digest and signature, and refusal() expects a failure and
// returns its reason. The service is given publisher_'s key, while other_ seals or signs what must
// be refused. TarBuilder makes the entries an ordinary tar run would not. The last tests need no
// fixture: they cover the pending record, the tool runner and the client's streamed get.
std::string sealTool() { return (test::binaryDir() / "bin/orlen-seal").string(); }

// Runs orlen-seal; its output, failing the test when it does not exit 0.
std::string seal(const std::vector<std::string>& args) {
    // The program's own path goes first, the arguments after it.
    std::vector<std::string> argv{sealTool()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = test::run(argv);
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a function
    // that returns a string. After a failure the caller therefore goes on with whatever was
    // printed.
    EXPECT_EQ(result.status, 0) << result.err;
    // The trailing newline has to go because callers splice this text into JSON, where a raw line
    // break inside a string is invalid, and pass it on as an argument.
    std::string out = result.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// One key pair in each form the tests need: the file for the tool's --key, the parsed public key
// for the service's list of publishers, and the key id to serve as the team.
struct TestKey {
    fs::path file{};  // the private key, as keygen writes it
    std::string publicText{};
    qx::Seal::PublicKey publicKey{};
    std::string id{};
};

// keygen's whole output goes into the key file, with the newline back that seal() stripped; the
// public key is the text after the first line break. The file is readable by its owner only.
TestKey makeKey(const fs::path& file) {
    std::string pair = seal({"keygen"});
    test::writeFile(file, pair + "\n", fs::perms(0600));
    TestKey key{file, pair.substr(pair.find('\n') + 1)};
    key.publicKey = *qx::Seal::parseKey(key.publicText);
    key.id = seal({"keyid", key.publicText});
    return key;
}

// Lays out one install folder. Without an id the identifier member is left out altogether, not
// written empty, which the "no identifier" case relies on. The folder must be fresh, as
// create_symlink throws when the link already exists.
void layCopy(const fs::path& bundle, const std::optional<std::string>& id, const std::string& version,
             const std::string& build) {
    test::writeFile(bundle / qx::BundleIdentity::kExecutable, "#!/bin/sh\nexit 0\n", fs::perms(0755));
    std::string json = "{" + (id ? "\"identifier\":\"" + *id + "\"," : std::string()) + "\"name\":\"Orlen Player\"," +
                       "\"version\":\"" + version + "\",\"build\":\"" + build + "\"}";
    test::writeFile(bundle / qx::BundleIdentity::kRelativePath, json);
    test::writeFile(bundle / "share/orlen-player/notes.txt", "what is new in " + version + "\n");
    // A relative link that stays inside the copy, so each release also shows that such links
    // survive sealing, packing and unpacking.
    fs::create_symlink("notes.txt", bundle / "share/orlen-player/whats-new.txt");
}

// A tar archive written with libarchive, for entries no tool would make.
class TarBuilder {
public:
    // Filter and format must be chosen before the archive is opened. From then on libarchive holds
    // a pointer to bytes_, so a builder must not be copied or moved while it is in use.
    TarBuilder() : a_(archive_write_new()) {
        archive_write_add_filter_zstd(a_);
        archive_write_set_format_pax_restricted(a_);
        archive_write_set_bytes_in_last_block(a_, 1);  // no zeros after the compressed stream
        archive_write_open(a_, &bytes_, nullptr, &TarBuilder::take, nullptr);
    }
    // Freeing closes an archive that finish() never closed, which may still call take(). That
    // works because bytes_ is destroyed only after this body has run.
    ~TarBuilder() { archive_write_free(a_); }
    // Returns the builder itself, so entries can be chained on a temporary within one expression.
    // Names, modes and links are passed on unchecked, which is the point: a climbing name must
    // reach the archive as given.
    TarBuilder& add(const std::string& name, unsigned type, unsigned mode, const std::string& data = "",
                    const std::string& link = "") {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, type);
        archive_entry_set_perm(e, mode);
        // The size has to be known before the header is written, because a tar header carries it.
        // Links, folders and FIFOs have no data, hence 0.
        archive_entry_set_size(e, type == AE_IFREG ? static_cast<la_int64_t>(data.size()) : 0);
        if (!link.empty()) archive_entry_set_symlink(e, link.c_str());
        archive_write_header(a_, e);
        if (!data.empty()) archive_write_data(a_, data.data(), data.size());
        archive_entry_free(e);
        return *this;
    }
    // The bytes are complete only after the close, which writes the end of the archive and flushes
    // the compressor. A copy is returned, so it outlives a temporary builder.
    std::string finish() {
        archive_write_close(a_);
        return bytes_;
    }

private:
    // libarchive's write callback: the return value is the number of bytes taken, so returning n
    // says that the whole block was stored.
    static la_ssize_t take(archive*, void* to, const void* data, size_t n) {
        static_cast<std::string*>(to)->append(static_cast<const char*>(data), n);
        return static_cast<la_ssize_t>(n);
    }
    archive* a_;
    std::string bytes_;
};

// Each test gets its own server, keys, store and staging root. The members are in order of need:
// server_ takes the address of ca_, and service_, built from the store and the rig, is destroyed
// first.
class Download : public ::testing::Test {
protected:
    Download() : ca_(test::TestCA::make(test::freshFolder("download-ca"))), server_(&ca_) {
        orlen::HttpClient::Options options;
        options.extraCAFile = ca_.certificate();
        rig_.http = std::make_unique<orlen::HttpClient>(options);
        rig_.feedBase = server_.origin();
        // Both keys must exist before makeService() runs, since it reads the publisher's public
        // key and is passed its id.
        publisher_ = makeKey(rig_.folder / "keys/publisher");
        other_ = makeKey(rig_.folder / "keys/other");
        // Only the path is set here; no folder is made, so a test can put a folder, a link or
        // another account's folder there first.
        stagingRoot_ = rig_.folder / "cache/Orlen Player/QXUpdate";
        store_ = rig_.openStore();
        service_ = makeService(publisher_.id);
    }

    // The team id can differ from the trusted key: publisherKeys always holds the publisher's key
    // alone, whatever team is passed. One test uses this to tell a matching key id from a trusted
    // key.
    std::unique_ptr<qx::QXUpdateService> makeService(const std::string& team) {
        auto config = rig_.config();
        config.teamID = team;
        config.publisherKeys = {publisher_.publicKey};
        config.stagingRoot = stagingRoot_.string();
        auto service = std::make_unique<qx::QXUpdateService>(qx::QXUpdateService::Parts{
            .config = config,
            .http = *rig_.http,
            .store = *store_,
            .q = rig_.q,
            .environment = rig_.environment,
            .clock = rig_.clock,
            .sessionBus = nullptr,
            .flow = rig_.flow,
        });
        // This key names the app in the feed's path, /orlen-player/appcast.json, and in the name
        // of the staging folder.
        service->connect("orlen-player", [] { return false; });
        return service;
    }

    // A release folder holding a sealed copy "Orlen Player" (and whatever
    // `more` adds), packed with tar and zstd.
    std::string release(const std::function<void(const fs::path&)>& more = {},
                        const std::optional<std::string>& id = std::string("com.marivone.orlen"),
                        const std::string& version = "1.4.0", const TestKey* sealer = nullptr,
                        const std::vector<std::string>& compress = {"--zstd"}) {
        fs::path folder = test::freshFolder("release");
        layCopy(folder / "Orlen Player", id, version, "57");
        // The seal is made before more runs, so a change that more makes to the copy comes after
        // sealing and breaks the seal. A folder that more adds needs a seal of its own.
        seal({"seal", "--key", (sealer ? *sealer : publisher_).file.string(), (folder / "Orlen Player").string()});
        if (more) more(folder);
        // The archive lies beside the release folder, not in it, or tar would be packing its own
        // output.
        fs::path archive = folder.parent_path() / (folder.filename().string() + ".tar");
        std::vector<std::string> tar{"/bin/tar"};
        tar.insert(tar.end(), compress.begin(), compress.end());
        // Packing "." from inside the folder puts "Orlen Player" at the top level of the archive,
        // without the release folder's own name.
        tar.insert(tar.end(), {"-cf", archive.string(), "-C", folder.string(), "."});
        EXPECT_EQ(test::run(tar).status, 0);
        return test::slurp(archive);
    }

    // The tool signs a file, so the bytes are written to one first. Any bytes will do, which lets
    // a case pair a genuine signature with another archive.
    std::string signature(const std::string& bytes, const TestKey& key) {
        fs::path file = test::freshFolder("signed") / "archive";
        test::writeFile(file, bytes);
        return seal({"sign-archive", "--key", key.file.string(), file.string()});
    }

    // The feed of version 1.4.0 (57) for `archive` as served, with `digest`
    // (its own when empty) and `signature` (the publisher's when unset; none
    // when empty), fetched as the updater fetches it.
    qx::Appcast offer(const std::string& archive, std::string digest = "",
                      std::optional<std::string> signed_ = std::nullopt) {
        // Each call replaces the archive and the feed on the same two paths, so one server serves
        // a whole table of cases. The last part of the path becomes the file name in the staging
        // folder.
        server_.route("/dl/update.tar.zst", test::FakeReply{200, {}, archive});
        if (digest.empty()) digest = orlen::Sha256::hex(archive);
        // The signature covers the bytes as served, even when digest belongs to other bytes. A
        // damaged archive is thus still correctly signed unless the case passes a signature.
        if (!signed_) signed_ = signature(archive, publisher_);
        std::string doc = R"({"version":"1.4.0","build":57,"url":")" + server_.origin() +
                          R"(/dl/update.tar.zst","sha256":")" + digest + "\"" +
                          (signed_->empty() ? "" : R"(,"signature":")" + *signed_ + "\"") + "}";
        server_.route("/orlen-player/appcast.json", test::FakeReply::json(doc));
        auto feed = service_->fetchAppcast();
        EXPECT_TRUE(feed) << doc;
        return feed.value_or(qx::Appcast{});
    }

    // The name is made of the app key and the feed's version and build. offer() always announces
    // 1.4.0 (57), so a release holding 1.4.1 is still staged here.
    fs::path stagingFolder() const { return stagingRoot_ / "QXUpdate-orlen-player-1.4.0-57"; }
    std::vector<std::string> staged() const {
        std::vector<std::string> names;
        // A missing folder and an empty one both give an empty list, so an empty result does not
        // tell them apart.
        if (fs::exists(stagingFolder()))
            for (auto& e : fs::directory_iterator(stagingFolder())) names.push_back(e.path().filename().string());
        // A folder is listed in no fixed order; sorting lets tests compare with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // All refusals share one domain and code, so only the description tells them apart. If the
    // update is staged after all, the test has already failed and the empty text returned will not
    // match the expected one either.
    std::string refusal(const qx::Appcast& feed) {
        auto got = service_->downloadAndVerify(feed);
        EXPECT_FALSE(got) << "staged at " << got.value_or("");
        if (got) return {};
        EXPECT_EQ(got.error().domain, "QXUpdate");
        EXPECT_EQ(got.error().code, 1);
        return got.error().description;
    }

    test::TestCA ca_;
    test::FakeService server_;
    Rig rig_;
    TestKey publisher_, other_;
    fs::path stagingRoot_;
    std::unique_ptr<orlen::Defaults> store_;
    std::unique_ptr<qx::QXUpdateService> service_;
};

unsigned modeOf(const fs::path& p) {
    // lstat reports on a link itself, not on its target. The mask keeps the set-user, set-group
    // and sticky bits, so a result of 0700 also shows that none of them is set. A missing path
    // gives 0.
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(Download, AProvenArchiveIsStagedSealedInAPrivateFolder) {
    LogInto log(rig_.events);
    // A second install folder of another application that sorts after "Orlen
    // Player" in byte order (not in every listing's order): never chosen.
    const std::string archive = release([&](const fs::path& folder) {
        // This copy is sealed by the publisher as well, so only its identifier and its place in
        // the order set it apart.
        layCopy(folder / "orlen-other", std::string("com.example.other"), "1.4.0", "57");
        seal({"seal", "--key", publisher_.file.string(), (folder / "orlen-other").string()});
    });
    // The root exists too widely open, and an earlier download of this build left files.
    fs::create_directories(stagingFolder() / "old");
    // Leftovers and a mode of 0755 are there on purpose: afterwards old must be gone and both
    // folders must be 0700.
    fs::permissions(stagingRoot_, fs::perms(0755));
    // The digest is announced in upper case, to show that its spelling does not matter to the
    // check.
    std::string upper = orlen::Sha256::hex(archive);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto feed = offer(archive, upper);

    auto got = service_->downloadAndVerify(feed);
    ASSERT_TRUE(got) << got.error().description;
    const std::string at = (stagingFolder() / "Orlen Player").string();
    EXPECT_EQ(*got, at);
    // The downloaded archive stays beside what was unpacked from it, and the other application's
    // folder is unpacked too although it is not chosen.
    EXPECT_EQ(staged(), (std::vector<std::string>{"Orlen Player", "orlen-other", "update.tar.zst"}));
    EXPECT_EQ(modeOf(stagingRoot_), 0700u);
    EXPECT_EQ(modeOf(stagingFolder()), 0700u);
    EXPECT_EQ(modeOf(stagingFolder() / "Orlen Player/bin/orlen-player"), 0755u);
    EXPECT_TRUE(fs::is_symlink(stagingFolder() / "Orlen Player/share/orlen-player/whats-new.txt"));
    // The staged copy is checked again by a separate Seal that knows the publisher's key only, so
    // the result does not rest on the service's word.
    EXPECT_EQ(qx::Seal({publisher_.publicKey}).verify(at, publisher_.id), qx::Seal::kValid);
    EXPECT_EQ(test::slurp(stagingFolder() / "update.tar.zst"), archive);

    const std::vector<std::string> lines{
        "downloaded " + std::to_string(archive.size()) + " bytes from update.tar.zst",
        "sha256 matches the manifest",
        "unpacked into " + stagingFolder().string(),
        "verified (archive signature, seal, key id " + publisher_.id + ") and staged at " + at,
    };
    // Each line must stand later in the log than the one before it, which proves the order of the
    // steps as well as their presence. Starting at -1 lets the first line be at index 0.
    int last = -1;
    for (const auto& line : lines) {
        int at = rig_.events.indexOf("[QXUpdate] " + line);
        EXPECT_GT(at, last) << line;
        last = at;
    }
    // The feed was fetched first, so the last request is the one for the archive.
    auto request = server_.requests().back();
    EXPECT_EQ(request.path, "/dl/update.tar.zst");
    EXPECT_EQ(request.header("cache-control"), "no-cache");
}

TEST_F(Download, GzipIsJudgedByContent) {
    // The archive is gzip, yet it is served under the name update.tar.zst, so choosing the
    // decompressor by name would fail.
    auto got = service_->downloadAndVerify(offer(release({}, std::string("com.marivone.orlen"), "1.4.0", nullptr, {"-z"})));
    EXPECT_TRUE(got) << got.error().description;
}

TEST_F(Download, TheArchiveMustBeThePublishedOneSignedByThePublisher) {
    const std::string archive = release();
    std::string flipped = archive;
    // One changed bit is enough for a different digest; the length stays the same.
    flipped[flipped.size() / 2] ^= 0x01;
    const std::string want = orlen::Sha256::hex(archive), got = orlen::Sha256::hex(flipped);
    // Each row breaks one proof. For the flipped byte no signature is given, so offer() signs the
    // flipped bytes and only the digest can refuse them. The signature rows keep the right digest
    // and so get past that check. The mismatch text shows the first 12 digits of each digest.
    struct Case {
        const char* what;
        std::string served, digest;
        std::optional<std::string> signature;
        std::string refusal;
    } cases[] = {
        {"one flipped byte", flipped, want, std::nullopt,
         "sha256 mismatch (got " + got.substr(0, 12) + "\u2026, manifest " + want.substr(0, 12) + "\u2026)"},
        {"no signature", archive, want, "", "archive signature missing"},
        {"signed by another key", archive, want, signature(archive, other_),
         "archive signature invalid (not signed by a publisher key of this app)"},
        {"a signature of other bytes", archive, want, signature(flipped, publisher_),
         "archive signature invalid (not signed by a publisher key of this app)"},
        {"a signature that is not base64", archive, want, "not base64!",
         "archive signature invalid (not signed by a publisher key of this app)"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(refusal(offer(c.served, c.digest, c.signature)), c.refusal) << c.what;
        // Nothing is unpacked; an archive that is not the published one is not kept.
        EXPECT_EQ(staged(), c.served == flipped ? std::vector<std::string>{} : std::vector<std::string>{"update.tar.zst"})
            << c.what;
    }
    auto feed = offer(archive);
    // offer() routes the archive, so the 404 has to be set after it. The case before left its
    // archive in the staging folder, so the empty listing also shows that a failed download leaves
    // no earlier one behind.
    server_.route("/dl/update.tar.zst", test::FakeReply::withStatus(404));
    EXPECT_EQ(refusal(feed), "download failed");
    EXPECT_EQ(staged(), std::vector<std::string>{});
}

TEST_F(Download, HostileArchivesAreRefusedAndNothingLandsOutside) {
    const fs::path outside = rig_.folder / "outside";
    fs::create_directories(outside);
    // An absolute name lies outside every test folder, so the process id keeps runs side by side
    // from sharing it.
    const std::string etcName = "/tmp/orlen-update-test-" + std::to_string(::getpid());
    fs::path sparse = test::freshFolder("sparse");
    // A 10 GB file of holes, which GNU tar stores as a sparse entry of a few bytes.
    test::writeFile(sparse / "big", "");
    // truncate lengthens the file with a hole that takes up no disk space. 10ll << 30 is
    // 10737418240 bytes, well over the 4294967296 allowed; the ll matters, as the shift would
    // overflow an int.
    ASSERT_EQ(::truncate((sparse / "big").c_str(), 10ll << 30), 0);
    // With --sparse the archive stays tiny, so a limit on the download's size would not catch it:
    // the unpacked bytes have to be counted.
    auto tarSparse = [&] {
        fs::path archive = sparse / "sparse.tar.zst";
        EXPECT_EQ(test::run({"/bin/tar", "--sparse", "--zstd", "-cf", archive.string(), "-C", sparse.string(), "big"}).status, 0);
        return test::slurp(archive);
    };
    // The refusal is "unpack failed" for each row, so why is looked up in the log to show that the
    // intended rule applied. The in-tree link is refused although its target stays inside, because
    // no entry may pass through a link. The repeated name shows that a later entry cannot replace
    // an earlier one.
    struct Case {
        const char* what;
        std::string archive;
        std::string why;  // in the trace
    } cases[] = {
        {"a climbing name", TarBuilder().add("../../../outside/x", AE_IFREG, 0644, "x").finish(), "climbs out"},
        {"an absolute name", TarBuilder().add(etcName, AE_IFREG, 0644, "x").finish(), "is an absolute name"},
        {"a link leading out, then a file through it",
         TarBuilder().add("esc", AE_IFLNK, 0777, "", "../../../outside").add("esc/y", AE_IFREG, 0644, "y").finish(),
         "esc is a link that leads out of the archive"},
        {"a file through an in-tree link",
         TarBuilder().add("dir", AE_IFDIR, 0755).add("in", AE_IFLNK, 0777, "", "dir").add("in/y", AE_IFREG, 0644, "y").finish(),
         "in is not a folder"},
        {"a FIFO", TarBuilder().add("pipe", AE_IFIFO, 0644).finish(), "pipe is a device, FIFO or socket"},
        {"a set-user file", TarBuilder().add("run", AE_IFREG, 04755, "#!/bin/sh\n").finish(),
         "run has a set-user or set-group bit"},
        {"a name given twice", TarBuilder().add("a", AE_IFREG, 0644, "1").add("a", AE_IFREG, 0644, "2").finish(),
         "a cannot be made"},
        {"a 10 GB sparse entry", tarSparse(), "more than 4294967296 bytes unpacked (big)"},
    };
    LogInto log(rig_.events);
    for (auto& c : cases) {
        // offer() gives each archive its true digest and the publisher's signature, so these cases
        // pass both proofs and fail in the unpacking itself.
        EXPECT_EQ(refusal(offer(c.archive)), "unpack failed") << c.what;
        EXPECT_EQ(rig_.events.count("unpack refused: "), 1) << c.what;
        EXPECT_EQ(rig_.events.count(c.why), 1) << c.what;
        // The log is emptied after each case, so a count of 1 belongs to that case alone.
        rig_.events.clear();
        EXPECT_TRUE(fs::is_empty(outside)) << c.what;
        EXPECT_FALSE(fs::exists(etcName)) << c.what;
        EXPECT_FALSE(fs::exists(stagingRoot_ / "x")) << c.what;
        // A file written through the link named in would appear here, as the link points to dir.
        EXPECT_FALSE(fs::exists(stagingFolder() / "dir/y")) << c.what;
        EXPECT_FALSE(fs::exists(stagingFolder() / "big")) << c.what;
    }
}

TEST_F(Download, TheCopyMustBeThisAppsSealedByItsPublisherAtTheFeedsVersion) {
    const std::string own = "com.marivone.orlen";
    // The archives themselves are all correctly signed, because offer() signs them with the
    // publisher's key; each refusal comes from the copy inside. The rows for another application,
    // no identifier and another version are also properly sealed, so only the identity can refuse
    // them.
    struct Case {
        const char* what;
        std::string archive;
        std::string refusal;
    } cases[] = {
        {"a file changed after sealing",
         release([](const fs::path& f) { test::writeFile(f / "Orlen Player/share/orlen-player/notes.txt", "changed\n"); }),
         "code signature invalid"},
        {"no seal at all",
         release([](const fs::path& f) { fs::remove_all(f / "Orlen Player/_CodeSignature"); }),
         "code signature invalid"},
        {"sealed by another key", release({}, own, "1.4.0", &other_), "wrong signer (key id != " + publisher_.id + ")"},
        {"another application", release({}, std::string("com.example.other")),
         "different app in the feed (com.example.other is not com.marivone.orlen); keeping this one"},
        {"no identifier", release({}, std::nullopt),
         "different app in the feed (no id is not com.marivone.orlen); keeping this one"},
        {"another version", release({}, own, "1.4.1"), "the archive holds v1.4.1 (57), not the feed's v1.4.0 (57)"},
        {"no install folder",
         release([](const fs::path& f) { fs::remove(f / "Orlen Player" / qx::BundleIdentity::kExecutable); }),
         "no install folder in the archive"},
    };
    // The feed stays at 1.4.0 (57) throughout, which is why a copy of 1.4.1 is a mismatch although
    // it is the newer one.
    for (auto& c : cases) EXPECT_EQ(refusal(offer(c.archive)), c.refusal) << c.what;

    // A key that carries the team's key id is still not the publisher's key:
    // here the service names the other key's id as its team.
    service_ = makeService(other_.id);
    // The archive signature is still the publisher's, so the run gets as far as the seal. The
    // signer's id now equals the team, yet the only trusted key is the publisher's.
    EXPECT_EQ(refusal(offer(release({}, own, "1.4.0", &other_))),
              "the update is not sealed by this app's publisher key");
}

TEST_F(Download, AStagingFolderOfAnotherAccountIsLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to give a folder to another account";
    const std::string archive = release();
    fs::create_directories(stagingFolder());
    test::writeFile(stagingFolder() / "keep", "theirs");
    // Only the folder changes hands. The test runs as root, whom file permissions would not stop,
    // so the refusal has to come from a check of the owner.
    ASSERT_EQ(::chown(stagingFolder().c_str(), 65534, 65534), 0);
    const std::string refused = refusal(offer(archive));
    EXPECT_EQ(refused, "the staging folder " + stagingFolder().string() + " is not this account's; left alone");
    // The listing holds keep and nothing else: the folder was neither emptied, as leftovers of
    // one's own would be, nor given the archive.
    EXPECT_EQ(staged(), std::vector<std::string>{"keep"});
    EXPECT_EQ(test::slurp(stagingFolder() / "keep"), "theirs");

    // The root itself: another account's, or a link, is refused the same way.
    fs::remove_all(stagingFolder());
    // The staging folder was removed first, so this time the root is the only thing owned by the
    // other account.
    ASSERT_EQ(::chown(stagingRoot_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(refusal(offer(archive)), "the staging folder " + stagingRoot_.string() + " is not this account's; left alone");
    EXPECT_TRUE(fs::is_empty(stagingRoot_));
    // remove deletes a folder only when it is empty, which the line above has just checked; the
    // link can then take its place.
    fs::remove(stagingRoot_);
    fs::create_directories(rig_.folder / "elsewhere");
    fs::create_directory_symlink(rig_.folder / "elsewhere", stagingRoot_);
    EXPECT_NE(refusal(offer(archive)).find("a link or a file there is left alone"), std::string::npos);
    // The link's target stays empty, so nothing was written through it.
    EXPECT_TRUE(fs::is_empty(rig_.folder / "elsewhere"));
}

TEST(PendingUpdate, HoldClaimAndReturn) {
    Rig rig;
    auto store = rig.openStore();
    auto service = rig.make(*store);
    // The two records differ in which members they set: older has notes only, newer has notes_url
    // and critical. A member carried over from one hold to the next would therefore show.
    qx::Appcast older, newer;
    older.version = "1.4.0";
    older.notes = "older notes";
    newer.version = "1.5.0";
    newer.critical = true;
    newer.notesURL = "https://example.org/notes";

    EXPECT_FALSE(service->hasPendingUpdate());
    // Claiming with nothing held gives nothing.
    EXPECT_FALSE(service->claimPending());
    service->hold("/staged/A", older);
    EXPECT_TRUE(service->hasPendingUpdate());
    // A claim takes the update out of the record, so a second claim finds none until it is given
    // back or another one is held.
    auto claimed = service->claimPending();
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->staged, "/staged/A");
    EXPECT_EQ(claimed->version, "1.4.0");
    EXPECT_FALSE(service->claimPending()) << "given once";
    EXPECT_EQ(service->pendingMeta().notes, "older notes") << "the meta fields stay";

    // Given back with nothing held since: pending again.
    service->returnPending("/staged/A");
    EXPECT_EQ(service->claimPending()->staged, "/staged/A");
    // A newer hold in between wins over the one given back.
    service->hold("/staged/B", newer);
    service->returnPending("/staged/A");
    claimed = service->claimPending();
    EXPECT_EQ(claimed->staged, "/staged/B");
    EXPECT_EQ(claimed->version, "1.5.0");
    auto meta = service->pendingMeta();
    EXPECT_TRUE(meta.critical);
    EXPECT_EQ(meta.notes, std::nullopt) << "a hold replaces the whole record";
    EXPECT_EQ(meta.notesURL, "https://example.org/notes");
}

TEST(UpdaterTool, OutputJoinedAndExitStatus) {
    using qx::QXUpdateService;
    // Standard output and standard error arrive as one text, in the order in which the shell wrote
    // them.
    auto both = QXUpdateService::run("/bin/sh", {"-c", "echo out; echo err >&2; exit 0"});
    EXPECT_TRUE(both.ok);
    EXPECT_EQ(both.out, "out\nerr\n");
    auto failed = QXUpdateService::run("/bin/sh", {"-c", "echo no; exit 3"});
    EXPECT_FALSE(failed.ok);
    // The output is kept when the tool fails, so its message can still be read.
    EXPECT_EQ(failed.out, "no\n");
    // The octal escapes are the bytes 0xFF and 0xFE, which never occur in UTF-8. The text is
    // dropped, but the exit status still counts as success.
    auto notText = QXUpdateService::run("/bin/sh", {"-c", "printf '\\377\\376'"});
    EXPECT_TRUE(notText.ok);
    EXPECT_EQ(notText.out, "") << "output that is not UTF-8 reads as empty";
    // A tool that cannot be started looks like one that failed without a word: no exception, no
    // text.
    auto missing = QXUpdateService::run("/nonexistent/tool", {});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.out, "");
}

TEST(StreamedGet, OnlyAWhole200AnswerIsHandedOverUnderTheCap) {
    test::FakeService server;
    const std::string body(300000, 'b');
    server.route("/ok", test::FakeReply{200, {}, body});
    server.route("/missing", test::FakeReply{404, {}, "not found page"});
    orlen::HttpClient http;
    orlen::HttpClient::Request request;
    std::string got;
    // The body may come in several pieces, so the receiver appends. Returning true asks for more.
    auto keep = [&](std::string_view bytes) {
        got.append(bytes);
        return true;
    };

    request.url = server.origin() + "/ok";
    auto ok = http.get(request, keep);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(got, body);
    EXPECT_TRUE(ok.body.empty()) << "nothing is kept in the response";

    got.clear();
    request.url = server.origin() + "/missing";
    // The status is still reported as 404, although the receiver gets none of the page.
    EXPECT_EQ(http.get(request, keep).status, 404);
    EXPECT_EQ(got, "") << "an error page is not handed over";

    request.url = server.origin() + "/ok";
    // The body has 300000 bytes and the cap is 1000. The result is status 0 with tooLarge set, not
    // the server's 200, so a cut-off body cannot pass for a whole one.
    request.maxBody = 1000;
    auto capped = http.get(request, keep);
    EXPECT_EQ(capped.status, 0);
    EXPECT_TRUE(capped.tooLarge);

    // The request is reused, so the cap has to go back up; otherwise the size would end the
    // transfer and not the receiver's refusal.
    request.maxBody = orlen::HttpClient::jsonBodyCap;
    // A receiver that returns false ends the transfer, and the result is again status 0, this time
    // with an error text.
    auto refused = http.get(request, [](std::string_view) { return false; });
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.error, "the answer could not be stored");
}

}  // namespace
