/*
 * Takes a feed entry through a chain of checks to a staged folder, ending at the first one that
 * fails. One open descriptor serves the write, the signature check and the unpacking, so all three
 * work on the same file, and the digest is fed the same chunks as they are written. The checks
 * after unpacking go by path instead. A failed fetch or a digest mismatch removes the archive;
 * later refusals leave the folder as it stands.
 */
#include "UpdaterService/UpdateDownload.hpp"

#include <algorithm>
#include <system_error>

#include "Core/Base64.hpp"
#include "Core/Hex.hpp"
#include "Core/Sha256.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/MappedFile.hpp"
#include "Platform/Environment.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "UpdaterService/StagingFolder.hpp"
#include "UpdaterService/UpdateArchive.hpp"

namespace qx {

namespace {

using Result = std::expected<std::string, QXUpdate::Error>;

std::unexpected<QXUpdate::Error> refuse(const std::string& text) { return std::unexpected(QXUpdate::err(text)); }

// Cuts the fragment and the query, then trailing slashes, so "host/a/b.zst?x=1#y" gives "b.zst". A
// text without a slash comes back whole. It serves the trace line only, which therefore shows no
// query.
std::string lastPathComponent(const std::string& url) {
    std::string path = url;
    for (char stop : {'#', '?'})
        if (auto at = path.find(stop); at != std::string::npos) path.resize(at);
    while (!path.empty() && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Twelve characters of a digest and the ellipsis.
std::string head12(const std::string& digest) { return digest.substr(0, 12) + "\u2026"; }

}  // namespace

// The service and the seal are kept as references, so both must outlive this object.
UpdateDownload::UpdateDownload(QXUpdateService& service, const Seal& seal, std::string stagingRoot)
    : service_(service), seal_(seal), stagingRoot_(std::move(stagingRoot)) {}

Result UpdateDownload::downloadAndVerify(const Appcast& feed) {
    // 1. A fresh folder of this account's for this build.
    auto root = StagingFolder::openRoot(stagingRoot_);
    if (!root) return refuse(root.error());
    const std::string name = StagingFolder::name(service_.appKey(), feed.version, feed.build);
    const std::string folderPath = stagingRoot_ + "/" + name;
    auto folder = StagingFolder::makeFresh(*root, stagingRoot_, name);
    if (!folder) return refuse(folder.error());

    // 2. The archive, written as it arrives and hashed as written.
    int error = 0;
    auto file = folder->createFile(kArchiveName, 0600, &error, true);
    if (!file)
        return refuse("could not write " + folderPath + "/" + kArchiveName + ": " +
                      std::generic_category().message(error));
    orlen::Sha256::Stream digest;
    std::uint64_t received = 0;
    int writeError = 0;
    orlen::HttpClient::Request request;
    request.url = feed.url;
    request.totalLimit = 300;
    request.maxBody = kMaxArchive;
    request.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    // Each chunk is hashed and counted only after its write succeeded, so the digest and
    // `received` describe what is in the file. Returning false tells the fetch to stop, with the
    // cause left in `writeError`.
    const bool fetched = service_.syncFetchTo(request, [&](std::string_view bytes) {
        if ((writeError = orlen::FileSystem::writeAll(*file, bytes.data(), bytes.size()))) return false;
        digest.add(bytes.data(), bytes.size());
        received += bytes.size();
        return true;
    });
    // Tested before `fetched`, so that a full disk is reported as a write error and not as a
    // failed download.
    if (writeError)
        return refuse("could not write " + folderPath + "/" + kArchiveName + ": " +
                      std::generic_category().message(writeError));
    // What did not arrive whole, or is not the published file, is not kept.
    if (!fetched) {
        folder->remove(kArchiveName);
        return refuse("download failed");
    }
    QXUpdate::trace("downloaded " + std::to_string(received) + " bytes from " + lastPathComponent(feed.url));

    // 3. The published file.
    const std::string got = orlen::Hex::encode(digest.finish());
    // This compares text, so the feed's digest must use the same letter case as Hex::encode
    // writes.
    if (got != feed.sha256) {
        folder->remove(kArchiveName);
        return refuse("sha256 mismatch (got " + head12(got) + ", manifest " + head12(feed.sha256) + ")");
    }
    QXUpdate::trace("sha256 matches the manifest");

    // 4. Signed by the publisher, over exactly these bytes.
    if (!feed.signature || feed.signature->empty()) return refuse("archive signature missing");
    {
        auto signature = orlen::Base64::decode(*feed.signature);
        auto mapped = orlen::MappedFile::of(file->get());
        // The size test ties the mapped bytes to those hashed above: a file that has since grown
        // or shrunk is refused. The order of the terms matters too, because the signature and the
        // mapping are dereferenced only once both are known to exist. One matching key is enough,
        // and an empty key list refuses.
        const bool signedByPublisher =
            signature && mapped && mapped->bytes().size() == received &&
            std::any_of(seal_.publisherKeys().begin(), seal_.publisherKeys().end(), [&](const Seal::PublicKey& key) {
                return Seal::signatureVerifies(key, mapped->bytes(), orlen::textOf(*signature));
            });
        if (!signedByPublisher) return refuse("archive signature invalid (not signed by a publisher key of this app)");
    }

    // 5. Unpacked from the file just proven, never reopened by name.
    if (auto why = UpdateArchive::unpack(file->get(), *folder, UpdateArchive::Limits{})) {
        // The detailed reason goes to the trace alone; the caller gets the short text.
        QXUpdate::trace("unpack refused: " + *why);
        return refuse("unpack failed");
    }
    QXUpdate::trace("unpacked into " + folderPath);

    // 6. The install folder: the first in byte order.
    auto names = folder->names();
    if (!names) return refuse("no install folder in the archive");
    // Sorting makes the choice independent of the order the directory lists its entries in: with
    // install folders "b" and "a", "a" is taken.
    std::sort(names->begin(), names->end());
    std::string staged;
    for (const auto& entry : *names) {
        // The archive lies in the folder it was unpacked into, so it turns up among the names.
        if (entry == kArchiveName) continue;
        if (BundleIdentity::isInstallFolder(folderPath + "/" + entry)) {
            staged = folderPath + "/" + entry;
            break;
        }
    }
    if (staged.empty()) return refuse("no install folder in the archive");

    // 7. Sealed, by this application's publisher.
    const std::string& team = service_.teamID();
    Seal::PublicKey sealedBy{};
    // The seal check also reports which key made the seal, and the next two lines rely on that
    // key. A valid seal alone does not say whose it is, so the key's id must equal the team's and
    // the key itself must be one of the publisher's.
    if (seal_.verify(staged, std::nullopt, &sealedBy) != Seal::kValid) return refuse("code signature invalid");
    if (Seal::keyID(sealedBy) != team) return refuse("wrong signer (key id != " + team + ")");
    if (!seal_.isPublisherKey(sealedBy)) return refuse("the update is not sealed by this app's publisher key");

    // 8. This application, at the version the feed names.
    auto stagedMembers = BundleIdentity::members(staged);
    std::optional<std::string> stagedID = stagedMembers ? stagedMembers->identifier : std::nullopt;
    // An empty identifier counts as none, so it can't match an empty one of the running copy
    // below.
    if (stagedID && stagedID->empty()) stagedID.reset();
    // The built-in identifier is the fallback; the one read from the running bundle replaces it
    // when there is one.
    std::string own = orlen::kBundleIdentifier;
    if (auto running = BundleIdentity::members(service_.bundlePath()); running && running->identifier)
        own = *running->identifier;
    if (!stagedID || *stagedID != own)
        return refuse("different app in the feed (" + stagedID.value_or("no id") + " is not " +
                      (own.empty() ? std::string("this app") : own) + "); keeping this one");
    const std::string stagedVersion = stagedMembers->version.value_or("");
    const std::string stagedBuildText = stagedMembers->build.value_or("");
    const auto stagedBuild = Appcast::strictInteger(stagedBuildText);
    // Both parts must agree: for a feed at 2.1 build 40, a staged 2.1 build 39 is refused, and so
    // is 2.2 build 40.
    if (Appcast::compareVersions(stagedVersion, feed.version) != Appcast::Order::same || stagedBuild != feed.build)
        return refuse("the archive holds v" + stagedVersion + " (" + stagedBuildText + "), not the feed's v" +
                      feed.version + " (" + std::to_string(feed.build) + ")");

    QXUpdate::trace("verified (archive signature, seal, key id " + team + ") and staged at " + staged);
    return staged;
}

}  // namespace qx
