#include "SealTool/SealTool.hpp"

#include <optional>

#include "Core/Base64.hpp"
#include "Core/Bytes.hpp"
#include "Platform/AtomicFile.hpp"

namespace qx {

namespace {

constexpr int kDone = 0, kFailed = 1, kUsage = 64;

const char* const kUsageText =
    "usage: orlen-seal keygen | seal --key K DIR | verify [--team T] DIR | sign-archive --key K FILE | keyid PUB\n";

std::optional<std::string> wholeFile(const std::string& path) { return orlen::AtomicFile::read(path); }

std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// The private key in the file `path`: base64 of its 32 bytes on the first line.
std::optional<Seal::KeyPair> readKey(const std::string& path, std::ostream& err) {
    auto text = wholeFile(path);
    if (!text) {
        err << "orlen-seal: cannot read the key file " << path << "\n";
        return std::nullopt;
    }
    auto seed = orlen::Base64::decode(firstLine(*text));
    auto pair = seed ? Seal::KeyPair::fromSeed(orlen::textOf(*seed)) : std::nullopt;
    if (!pair) err << "orlen-seal: " << path << " holds no private key (base64 of 32 bytes on its first line)\n";
    return pair;
}

// `args` is "--key K X": the key and X.
std::optional<std::pair<Seal::KeyPair, std::string>> keyAndOperand(const std::vector<std::string>& args,
                                                                   std::ostream& err) {
    if (args.size() != 4 || args[1] != "--key") return std::nullopt;
    auto key = readKey(args[2], err);
    if (!key) return std::nullopt;
    return std::make_pair(*key, args[3]);
}

}  // namespace

int SealTool::run(const std::vector<std::string>& args, const std::vector<Seal::PublicKey>& publisherKeys,
                  std::ostream& out, std::ostream& err) {
    const std::string command = args.empty() ? std::string() : args[0];
    if (command == "keygen" && args.size() == 1) {
        auto pair = Seal::KeyPair::generate();
        out << orlen::Base64::encode(orlen::ByteView(pair.seed.data(), pair.seed.size())) << "\n"
            << Seal::keyText(pair.publicKey) << "\n";
        return kDone;
    }
    if (command == "keyid" && args.size() == 2) {
        auto key = Seal::parseKey(args[1]);
        if (!key) {
            err << "orlen-seal: " << args[1] << " is not a public key (base64 of 32 bytes)\n";
            return kFailed;
        }
        out << Seal::keyID(*key) << "\n";
        return kDone;
    }
    if (command == "seal" && args.size() == 4 && args[1] == "--key") {
        auto given = keyAndOperand(args, err);
        if (!given) return kFailed;
        if (auto why = Seal::seal(given->second, given->first)) {
            err << "orlen-seal: " << given->second << " cannot be sealed: " << *why << "\n";
            return kFailed;
        }
        out << "sealed " << given->second << " (key id " << Seal::keyID(given->first.publicKey) << ")\n";
        return kDone;
    }
    if (command == "sign-archive" && args.size() == 4 && args[1] == "--key") {
        auto given = keyAndOperand(args, err);
        if (!given) return kFailed;
        auto bytes = wholeFile(given->second);
        auto signature = bytes ? Seal::sign(given->first, *bytes) : std::nullopt;
        if (!signature) {
            err << "orlen-seal: " << given->second << " cannot be " << (bytes ? "signed" : "read") << "\n";
            return kFailed;
        }
        out << orlen::Base64::encode(orlen::asBytes(*signature)) << "\n";
        return kDone;
    }
    if (command == "verify" && (args.size() == 2 || (args.size() == 4 && args[1] == "--team"))) {
        const std::optional<std::string> team = args.size() == 4 ? std::optional(args[2]) : std::nullopt;
        const std::string& dir = args.back();
        Seal::PublicKey key{};
        int status = Seal(publisherKeys).verify(dir, team, &key);
        if (status != Seal::kValid) {
            err << "orlen-seal: the seal of " << dir << " does not verify" << (team ? " as team " + *team : "")
                << " (status " << status << ")\n";
            return kFailed;
        }
        out << dir << ": sealed, key id " << Seal::keyID(key) << "\n";
        return kDone;
    }
    err << kUsageText;
    return kUsage;
}

}  // namespace qx
