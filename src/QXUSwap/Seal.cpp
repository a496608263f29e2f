#include "QXUSwap/Seal.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include <openssl/evp.h>

#include "Core/Base64.hpp"
#include "Core/Bytes.hpp"
#include "Core/Hex.hpp"
#include "Core/Json.hpp"
#include "Core/Sha256.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/DirectoryHandle.hpp"

namespace qx {

namespace {

struct PKeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

constexpr std::size_t kMaxManifest = 64u << 20;
constexpr int kMaxLinkHops = 40;
constexpr char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

struct SealEntry {
    enum class Type { folder, file, link };
    Type type = Type::file;
    unsigned mode = 0;
    std::uint64_t size = 0;
    std::string sha256;
    std::string target;
    bool operator==(const SealEntry&) const = default;
};
using SealTree = std::map<std::string, SealEntry>;

const char* typeName(SealEntry::Type t) {
    return t == SealEntry::Type::folder ? "folder" : t == SealEntry::Type::file ? "file" : "link";
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

// Whether the link at `linkPath` with `target` resolves inside the tree,
// following the tree's own links (at most kMaxLinkHops) and never climbing
// above its top. A target that does not exist is judged by its spelling.
bool staysInside(const std::string& linkPath, const std::string& target, const SealTree& tree) {
    if (target.empty() || target.front() == '/') return false;
    int hops = 0;
    // The folder the link is in, then the target's parts; a link met on the
    // way has its own target spliced in place of its name.
    std::vector<std::string> at = components(linkPath);
    at.pop_back();
    std::vector<std::string> pending = components(target);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        std::string part = std::move(pending.back());
        pending.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (at.empty()) return false;
            at.pop_back();
            continue;
        }
        at.push_back(part);
        auto it = tree.find(joined(at, at.size()));
        if (it == tree.end() || it->second.type != SealEntry::Type::link) continue;
        if (++hops > kMaxLinkHops) return false;
        const std::string& next = it->second.target;
        if (next.empty() || next.front() == '/') return false;
        at.pop_back();
        auto more = components(next);
        for (auto r = more.rbegin(); r != more.rend(); ++r) pending.push_back(*r);
    }
    return true;
}

// Finds the rehearsal build of the swap helper among a tree's files: an ELF
// program that holds the names of the rehearsal switches. The name is put
// together at run time, so that this code does not itself carry it into the
// released programs, which must not hold it.
class RehearsalMark {
public:
    RehearsalMark() {
        for (char c : std::string("qxu_rehearsal_")) mark_ += c == '_' ? c : static_cast<char>(c - 'a' + 'A');
    }
    void add(const char* data, std::size_t n) {
        if (found_ || n == 0) return;
        if (head_.size() < 4) head_.append(data, std::min<std::size_t>(4 - head_.size(), n));
        if (head_.size() >= 4 && head_ != std::string("\x7f" "ELF", 4)) return;
        std::string joint = carry_ + std::string(data, std::min(n, mark_.size()));
        found_ = joint.find(mark_) != std::string::npos ||
                 std::string_view(data, n).find(mark_) != std::string_view::npos;
        const std::size_t keep = std::min(n, mark_.size() - 1);
        carry_ = (carry_ + std::string(data + n - keep, keep));
        if (carry_.size() > mark_.size() - 1) carry_.erase(0, carry_.size() - (mark_.size() - 1));
    }
    bool found() const { return found_ && head_ == std::string("\x7f" "ELF", 4); }

private:
    std::string mark_, head_, carry_;
    bool found_ = false;
};

// Reads the tree below `dir` into `out`. With `expected`, stops at the first
// entry that differs from it (before hashing a file whose size already
// differs). Answers why the tree cannot be sealed or does not match.
std::optional<std::string> scan(const orlen::DirectoryHandle& dir, const std::string& prefix, int depth,
                                const SealTree* expected, SealTree& out) {
    if (depth > 256) return prefix + " is too deep";
    auto names = dir.names();
    if (!names) return (prefix.empty() ? std::string(".") : prefix) + " cannot be listed";
    std::sort(names->begin(), names->end());
    for (const auto& name : *names) {
        if (prefix.empty() && name == Seal::kFolder) continue;
        const std::string path = prefix.empty() ? name : prefix + "/" + name;
        auto st = dir.statusOf(name);
        if (!st) return path + " cannot be read";
        const SealEntry* want = nullptr;
        if (expected) {
            auto it = expected->find(path);
            if (it == expected->end()) return path + " is not in the seal";
            want = &it->second;
        }
        SealEntry entry;
        entry.mode = st->mode;
        if (st->mode & 06000) return path + " has a set-user or set-group bit";
        if (st->isFolder()) {
            entry.type = SealEntry::Type::folder;
            if (want && !(*want == entry)) return path + " differs from the seal";
            out[path] = entry;
            auto sub = dir.openFolder(name);
            if (!sub) return path + " cannot be opened";
            if (auto why = scan(*sub, path, depth + 1, expected, out)) return why;
        } else if (st->isRegular()) {
            entry.type = SealEntry::Type::file;
            entry.size = st->size;
            if (want && (want->type != entry.type || want->mode != entry.mode || want->size != entry.size))
                return path + " differs from the seal";
            orlen::Sha256::Stream digest;
            orlen::FileStatus opened;
            RehearsalMark rehearsal;
            const bool program = st->mode & 0111;
            if (!dir.readFile(name,
                              [&](const char* data, std::size_t n) {
                                  digest.add(data, n);
                                  if (program) rehearsal.add(data, n);
                              },
                              &opened))
                return path + " cannot be read";
            if (!opened.sameFile(*st) || opened.size != st->size) return path + " changed while it was read";
            if (rehearsal.found())
                return path + " is a rehearsal build of the swap helper, which a sealed tree never holds";
            entry.sha256 = orlen::Hex::encode(digest.finish());
            if (want && !(*want == entry)) return path + " differs from the seal";
            out[path] = entry;
        } else if (st->type == orlen::FileStatus::Type::link) {
            entry.type = SealEntry::Type::link;
            entry.mode = 0;
            auto target = dir.linkTarget(name);
            if (!target) return path + " cannot be read";
            entry.target = *target;
            if (want && !(*want == entry)) return path + " differs from the seal";
            out[path] = entry;
        } else {
            return path + " is a device, FIFO or socket";
        }
    }
    return std::nullopt;
}

std::optional<std::string> linkRefusal(const SealTree& tree) {
    for (const auto& [path, entry] : tree)
        if (entry.type == SealEntry::Type::link && !staysInside(path, entry.target, tree))
            return path + " is a link that leads out of the tree";
    return std::nullopt;
}

orlen::json::Value manifestOf(const SealTree& tree, const Seal::PublicKey& key) {
    auto entries = orlen::json::Value::array();
    for (const auto& [path, e] : tree) {
        orlen::json::Value v = orlen::json::Value::object();
        v["path"] = path;
        v["type"] = typeName(e.type);
        if (e.type != SealEntry::Type::link) v["mode"] = e.mode;
        if (e.type == SealEntry::Type::file) {
            v["size"] = e.size;
            v["sha256"] = e.sha256;
        }
        if (e.type == SealEntry::Type::link) v["target"] = e.target;
        entries.push_back(std::move(v));
    }
    orlen::json::Value doc = orlen::json::Value::object();
    doc["entries"] = std::move(entries);
    doc["format"] = Seal::kFormatName;
    doc["key"] = Seal::keyText(key);
    doc["keyid"] = Seal::keyID(key);
    return doc;
}

// Whether the object `v` holds exactly the members `names`.
bool hasExactly(const orlen::json::Value& v, std::initializer_list<const char*> names) {
    if (!v.is_object() || v.size() != names.size()) return false;
    for (const char* name : names)
        if (v.find(name) == v.end()) return false;
    return true;
}

// The manifest's entries and key; nullopt when it is not a manifest of this
// format, read strictly.
std::optional<std::pair<SealTree, Seal::PublicKey>> readManifest(const std::string& bytes) {
    auto doc = orlen::json::parse(bytes);
    if (!doc || !hasExactly(*doc, {"entries", "format", "key", "keyid"}) ||
        orlen::json::stringMember(*doc, "format") != std::optional<std::string>(Seal::kFormatName))
        return std::nullopt;
    auto keyText = orlen::json::stringMember(*doc, "key");
    auto key = keyText ? Seal::parseKey(*keyText) : std::nullopt;
    auto it = doc->find("entries");
    if (!key || !it->is_array() || orlen::json::stringMember(*doc, "keyid") != Seal::keyID(*key)) return std::nullopt;
    SealTree tree;
    for (const auto& v : *it) {
        auto path = orlen::json::stringMember(v, "path");
        auto type = orlen::json::stringMember(v, "type");
        if (!path || !type || tree.count(*path)) return std::nullopt;
        const bool known = *type == "link"     ? hasExactly(v, {"path", "target", "type"})
                           : *type == "folder" ? hasExactly(v, {"mode", "path", "type"})
                                               : hasExactly(v, {"mode", "path", "sha256", "size", "type"});
        if (!known) return std::nullopt;
        SealEntry e;
        if (*type == "link") {
            auto target = orlen::json::stringMember(v, "target");
            if (!target) return std::nullopt;
            e.type = SealEntry::Type::link;
            e.target = *target;
        } else {
            auto mode = orlen::json::strictInt(v, "mode");
            if (!mode || *mode < 0 || *mode > 07777) return std::nullopt;
            e.mode = static_cast<unsigned>(*mode);
            if (*type == "folder") {
                e.type = SealEntry::Type::folder;
            } else if (*type == "file") {
                auto size = orlen::json::strictInt(v, "size");
                auto sha = orlen::json::stringMember(v, "sha256");
                if (!size || *size < 0 || !sha) return std::nullopt;
                e.type = SealEntry::Type::file;
                e.size = static_cast<std::uint64_t>(*size);
                e.sha256 = *sha;
            } else {
                return std::nullopt;
            }
        }
        tree[*path] = std::move(e);
    }
    return std::make_pair(std::move(tree), *key);
}

}  // namespace

bool Seal::signatureVerifies(const PublicKey& key, std::string_view message, std::string_view signature) {
    if (signature.size() != 64) return false;
    PKey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<std::string> Seal::sign(const KeyPair& key, std::string_view message) {
    PKey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.seed.data(), key.seed.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return std::nullopt;
    std::string out(64, '\0');
    std::size_t length = out.size();
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        length != 64)
        return std::nullopt;
    return out;
}

namespace {

// A seal file, read through the folder's descriptor; nullopt when missing,
// not a regular file or larger than `cap`.
std::optional<std::string> readSealFile(const orlen::DirectoryHandle& folder, const char* name) {
    std::string bytes;
    bool tooLarge = false;
    bool ok = folder.readFile(name, [&](const char* data, std::size_t n) {
        if (bytes.size() + n > kMaxManifest) tooLarge = true;
        else bytes.append(data, n);
    });
    if (!ok || tooLarge) return std::nullopt;
    return bytes;
}

}  // namespace

Seal::KeyPair Seal::KeyPair::generate() {
    for (;;) {
        auto seed = orlen::randomBytes(32);
        if (auto pair = fromSeed(orlen::textOf(seed))) return *pair;
    }
}

std::optional<Seal::KeyPair> Seal::KeyPair::fromSeed(const std::string& seed) {
    if (seed.size() != 32) return std::nullopt;
    KeyPair out;
    std::copy(seed.begin(), seed.end(), out.seed.begin());
    PKey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, out.seed.data(), out.seed.size()));
    std::size_t length = out.publicKey.size();
    if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), out.publicKey.data(), &length) != 1 || length != 32)
        return std::nullopt;
    return out;
}

std::string Seal::keyID(const PublicKey& key) {
    auto digest = orlen::Sha256::of(orlen::ByteView(key.data(), key.size()));
    std::string out;
    // Ten base32 characters: the first 50 bits, five at a time.
    std::uint64_t bits = 0;
    for (int i = 0; i < 7; ++i) bits = (bits << 8) | digest[static_cast<std::size_t>(i)];
    for (int i = 0; i < 10; ++i) out += kBase32[(bits >> (56 - 5 * (i + 1))) & 31];
    return out;
}

std::optional<Seal::PublicKey> Seal::parseKey(const std::string& base64) {
    auto bytes = orlen::Base64::decode(base64);
    if (!bytes || bytes->size() != 32) return std::nullopt;
    PublicKey key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

std::string Seal::keyText(const PublicKey& key) {
    return orlen::Base64::encode(orlen::ByteView(key.data(), key.size()));
}

std::optional<std::string> Seal::teamOfKeys(const std::string& text) {
    auto keys = parseKeys(text);
    if (!keys) return std::nullopt;
    if (keys->empty()) return std::string();
    return keyID(keys->front());
}

std::optional<std::vector<Seal::PublicKey>> Seal::parseKeys(const std::string& text) {
    std::vector<PublicKey> out;
    std::string word;
    auto flush = [&]() -> bool {
        if (word.empty()) return true;
        auto key = parseKey(word);
        word.clear();
        if (!key) return false;
        out.push_back(*key);
        return true;
    };
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';') {
            if (!flush()) return std::nullopt;
        } else {
            word += c;
        }
    }
    if (!flush()) return std::nullopt;
    return out;
}

bool Seal::isPublisherKey(const PublicKey& key) const {
    return std::find(publisherKeys_.begin(), publisherKeys_.end(), key) != publisherKeys_.end();
}

int Seal::verify(const std::string& bundle, const std::optional<std::string>& team, PublicKey* sealedBy) const {
    auto root = orlen::DirectoryHandle::open(bundle);
    if (!root) return kUnsealed;
    auto folder = root->openFolder(kFolder);
    if (!folder) return kUnsealed;
    auto manifest = readSealFile(*folder, kManifest);
    auto signed_ = readSealFile(*folder, kSignature);
    if (!manifest || !signed_) return kUnsealed;
    // The seal's own folder is left out of the manifest, so it may hold the
    // two seal files and nothing else: anything beside them is unsealed.
    auto inSeal = folder->names();
    if (!inSeal || inSeal->size() != 2) return kChanged;
    auto parsed = readManifest(*manifest);
    if (!parsed || !signatureVerifies(parsed->second, *manifest, *signed_)) return kBadSignature;
    const auto& [expected, key] = *parsed;
    if (sealedBy) *sealedBy = key;
    SealTree found;
    if (scan(*root, "", 0, &expected, found) || found.size() != expected.size() || linkRefusal(found))
        return kChanged;
    if (team && !team->empty()) {
        if (keyID(key) != *team || !isPublisherKey(key)) return kTeamNotMet;
    }
    return kValid;
}

std::optional<std::string> Seal::seal(const std::string& bundle, const KeyPair& key) {
    auto root = orlen::DirectoryHandle::open(bundle);
    if (!root) return bundle + " is not a folder";
    SealTree tree;
    if (auto why = scan(*root, "", 0, nullptr, tree)) return why;
    if (auto why = linkRefusal(tree)) return why;
    std::string manifest = orlen::json::canonical(manifestOf(tree, key.publicKey));
    auto sig = sign(key, manifest);
    if (!sig) return std::string("the manifest could not be signed");
    const std::string folder = bundle + "/" + kFolder;
    if (auto why = orlen::AtomicFile::write(folder + "/" + kManifest, manifest)) return why;
    if (auto why = orlen::AtomicFile::write(folder + "/" + kSignature, *sig)) return why;
    return std::nullopt;
}

}  // namespace qx
