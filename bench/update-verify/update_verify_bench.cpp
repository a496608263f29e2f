// The update's proofs over a 134 MB, 1,500-file install folder, beside their
// peers in the same run (see run). Prints "<figure> <value> <unit>".
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/Sha256.hpp"
#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/HttpClient.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/Seal.hpp"
#include "UpdaterService/UpdateArchive.hpp"
#include "support/FakeService.hpp"
#include "support/FileBytes.hpp"
#include "support/UpdateRelease.hpp"

namespace fs = std::filesystem;
using orlen::bench::quoted;
using orlen::bench::shell;

namespace {

constexpr int kFiles = 1500;
// 134 x 1,048,576 = 140,509,184 bytes, so the MB of this bench are units of 2^20 bytes.
constexpr std::size_t kTotal = 134u << 20;
constexpr int kRounds = 3;

// The round's number is not passed on to the work. Work that needs a new folder or file each time
// keeps its own counter, `round`, which is set back to 0 before each use.
double seconds(const std::function<void()>& work) {
    return orlen::bench::bestSeconds(kRounds, [&](int) { work(); });
}

}  // namespace

int main() {
    // The process number keeps two runs at the same time out of each other's folder.
    const fs::path top = fs::temp_directory_path() / ("orlen-bench-update-" + std::to_string(::getpid()));
    fs::create_directories(top / "src");
    const fs::path archive = top / "update.tar.zst";
    orlen::bench::layUpdateTree(top / "src/Orlen Player", kFiles, kTotal);
    const auto key = qx::Seal::KeyPair::generate();
    // The folder is sealed before it is packed, so the seal travels inside the archive and the
    // unpacked copy can be verified later. A returned value is the reason for a failure; none
    // means success.
    if (auto why = qx::Seal::seal((top / "src/Orlen Player").string(), key)) {
        std::fprintf(stderr, "seal: %s\n", why->c_str());
        return 1;
    }
    // Packing "." from inside src leaves "Orlen Player" as the top folder in the archive, which is
    // the path the seal check looks for under ours0.
    shell("tar --zstd -cf " + quoted(archive) + " -C " + quoted(top / "src") + " .");
    // The size of the compressed archive, not of the tree. Every throughput below divides by it:
    // 100 MB hashed in 0.2 s is 500 MB/s.
    const double megabytes = static_cast<double>(fs::file_size(archive)) / (1 << 20);

    // The digest, as the download computes it over the bytes.
    const double ours = seconds([&] {
        orlen::Sha256::Stream digest;
        int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buffer(1 << 20);
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) digest.add(buffer.data(), std::size_t(n));
        ::close(fd);
        digest.finish();
    });
    // openssl runs as a program of its own, so its time also holds the cost of starting it.
    const double openssl = seconds([&] { shell("openssl dgst -sha256 " + quoted(archive) + " >/dev/null"); });
    std::printf("sha256_throughput %.1f MB/s\n", megabytes / ours);
    std::printf("openssl_dgst_throughput %.1f MB/s\n", megabytes / openssl);
    // The peer's time over ours, so above 1 means ours is faster: 0.30 s against 0.25 s prints
    // 1.20.
    std::printf("sha256_share_of_openssl %.2f x\n", openssl / ours);

    // Unpacking, into a fresh folder each round.
    int round = 0;
    // The rounds fill ours0, ours1 and ours2. They are kept, because the seal check below reads
    // ours0.
    const double unpack = seconds([&] {
        const fs::path into = top / ("ours" + std::to_string(round++));
        fs::create_directories(into);
        auto folder = orlen::DirectoryHandle::open(into);
        int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
        if (auto why = qx::UpdateArchive::unpack(fd, *folder, qx::UpdateArchive::Limits{})) {
            std::fprintf(stderr, "unpack: %s\n", why->c_str());
            std::exit(1);
        }
        ::close(fd);
    });
    round = 0;
    const double tar = seconds([&] {
        const fs::path into = top / ("tar" + std::to_string(round++));
        fs::create_directories(into);
        shell("tar --zstd -xf " + quoted(archive) + " -C " + quoted(into));
    });
    std::printf("unpack_s %.3f s\n", unpack);
    std::printf("tar_unpack_s %.3f s\n", tar);
    // Here our time is on top, the other way round from the digest's share, so below 1 means ours
    // is faster. The seal's share is formed the same way.
    std::printf("unpack_share_of_tar %.2f x\n", unpack / tar);

    // The seal check of the unpacked folder, beside hashing its files.
    const fs::path staged = top / "ours0/Orlen Player";
    // The checker is built from the public key alone; the private half was needed only for
    // sealing.
    const qx::Seal seal({key.publicKey});
    const double verify = seconds([&] {
        // A check that fails may stop early and look fast, so anything but kValid ends the bench
        // without a figure.
        if (seal.verify(staged.string(), qx::Seal::keyID(key.publicKey)) != qx::Seal::kValid) {
            std::fprintf(stderr, "the seal does not verify\n");
            std::exit(1);
        }
    });
    // The folder's name has a space in it, so the paths go from find to xargs separated by zero
    // bytes; split at blanks they would name files that do not exist.
    const double sha256sum =
        seconds([&] { shell("find " + quoted(staged) + " -type f -print0 | xargs -0 sha256sum >/dev/null"); });
    std::printf("seal_verify_s %.3f s\n", verify);
    std::printf("sha256sum_s %.3f s\n", sha256sum);
    std::printf("seal_verify_share_of_sha256sum %.2f x\n", verify / sha256sum);

    // The download: streamed to a file and hashed as written, beside curl.
    {
        auto ca = orlen::test::TestCA::make(top / "ca");
        orlen::test::FakeService server(&ca);
        // The archive is read into memory once, before the timing starts, and the server is given
        // these bytes to send.
        const std::string body = orlen::test::slurp(archive);
        server.route("/update.tar.zst", orlen::test::FakeReply{200, {}, body});
        orlen::HttpClient::Options options;
        options.extraCAFile = ca.certificate();
        orlen::HttpClient http(options);
        const std::string url = server.origin() + "/update.tar.zst";
        round = 0;
        const double download = seconds([&] {
            orlen::HttpClient::Request request;
            request.url = url;
            request.httpsOnly = true;
            request.totalLimit = 180;
            // One GiB, well above the archive's size, so the limit on the body does not cut the
            // download short.
            request.maxBody = 1ull << 30;
            int error = 0;
            auto folder = orlen::DirectoryHandle::open(top);
            auto file = folder->createFile("got" + std::to_string(round++), 0600, &error, true);
            orlen::Sha256::Stream digest;
            // Each piece is added to the digest and then written, so hashing and writing are both
            // inside the download's time. The result tells the client whether the piece was
            // written in full.
            auto got = http.get(request, [&](std::string_view bytes) {
                digest.add(bytes.data(), bytes.size());
                return orlen::FileSystem::writeAll(*file, bytes.data(), bytes.size()) == 0;
            });
            if (got.status != 200) std::exit(1);
        });
        round = 0;
        const double curl = seconds([&] {
            shell("curl -s --cacert " + quoted(ca.certificate()) + " -o " + quoted(top / ("curl" + std::to_string(round++))) +
                  " " + url);
        });
        std::printf("download_throughput %.1f MB/s\n", megabytes / download);
        std::printf("curl_throughput %.1f MB/s\n", megabytes / curl);
        // Time of curl over ours, so above 1 means our download is faster, as with the digest's
        // share.
        std::printf("download_share_of_curl %.2f x\n", curl / download);
    }
    fs::remove_all(top);
    return 0;
}
