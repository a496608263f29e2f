#pragma once
// Fetches the archive a feed names, proves it is the published file and a
// sealed copy of this very application by its publisher, and stages it.
// Nothing is installed here; what is staged is held as the pending update or
// handed to the swap helper by the caller.
//
// In this order, each refusal an updater error naming what went wrong:
//   1. a fresh staging folder F (StagingFolder);
//   2. the archive streamed over https into F/"update.tar.zst" (made
//      exclusively, never through a link), hashed as it is written, at most
//      1 GiB;
//   3. its SHA-256 against the feed's;
//   4. the feed's archive signature (Ed25519 over exactly those bytes) by a
//      publisher key; nothing is unpacked before it holds;
//   5. unpacked from the same open file (UpdateArchive);
//   6. the install folder: the first in byte order among F's entries;
//   7. its seal, the seal's key id and key against the publisher keys;
//   8. the same application, and the version and build the feed names.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "QXUSwap/Seal.hpp"
#include "Updater/QXUpdate.hpp"
#include "UpdaterService/Appcast.hpp"

namespace qx {

class QXUpdateService;

class UpdateDownload {
public:
    static constexpr const char* kArchiveName = "update.tar.zst";
    static constexpr std::uint64_t kMaxArchive = 1ull << 30;

    // `service` fetches, traces and names the running copy; `seal` holds the
    // publisher keys.
    UpdateDownload(QXUpdateService& service, const Seal& seal, std::string stagingRoot);

    // The staged install folder, or the refusal. Runs on the updater's queue.
    std::expected<std::string, QXUpdate::Error> downloadAndVerify(const Appcast& feed);

private:
    QXUpdateService& service_;
    const Seal& seal_;
    std::string stagingRoot_;
};

}  // namespace qx
