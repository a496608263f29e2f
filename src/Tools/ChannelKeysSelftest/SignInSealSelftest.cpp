#include "ChannelKeysSelftest/SignInSealSelftest.hpp"

namespace orlen {

namespace {

Bytes blobOfLength(std::string_view magic, std::size_t extra) {
    Bytes blob(magic.begin(), magic.end());
    blob.resize(blob.size() + extra, 0x5a);
    return blob;
}

// What `attempt` was refused with; none when it went through.
template <typename Attempt>
std::optional<SignInSeal::Failure::Kind> refusedWith(Attempt attempt) {
    try {
        attempt();
    } catch (const SignInSeal::Failure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

std::optional<SignInBundle> openedBundle(ByteView blob, std::string_view passphrase) {
    try {
        return SignInSeal::openBundle(blob, passphrase);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<std::string> SignInSealSelftest::selftest() {
    using Kind = Failure::Kind;
    std::vector<std::string> fails;
    // A seal that cannot be made ends the run with its line, never the process.
    try {
    const SignInBundle bundle(SignInBundle::referenceEpoch + 788'000'000.5, "Den", {SignInBundle::Jar{"spotify", {}}});
    const std::string plain = bundle.encode();
    const std::string code = "7K3QM-X9ZTB";

    const Bytes held = sealForAccount(asBytes(plain));
    if (!isAccountHeld(held) || isCodeLocked(held) || openAccountHeld(held) != bundle)
        fails.push_back("an account-held bundle did not open without a code");
    Bytes altered = held;
    altered.back() ^= 0x01;
    if (openAccountHeld(altered)) fails.push_back("DECOY: an altered account-held bundle opened");

    auto openRefusal = [&](const Bytes& blob) { return refusedWith([&] { open(blob, code); }); };
    if (openRefusal({}) != Kind::notABundle || openRefusal(blobOfLength(magicV3, 32)) != Kind::truncated ||
        openRefusal(blobOfLength(magicV3, 33)) != Kind::boxTooShort ||
        openRefusal(blobOfLength(magicV2, 16)) != Kind::truncated ||
        openRefusal(blobOfLength(magicV2, 43)) != Kind::boxTooShort)
        fails.push_back("a short blob was not refused as its length says");

    // A legacy blob under the normal form of a phrase opens with any spelling of it.
    Bytes legacy(magicV1.begin(), magicV1.end());
    Bytes legacyBox = sealBox(asBytes(plain), keyV1("7K3QMX9ZTB"));
    legacy.insert(legacy.end(), legacyBox.begin(), legacyBox.end());
    if (!isCodeLocked(legacy) || openedBundle(legacy, "7k3qm-x9ztb") != bundle)
        fails.push_back("a legacy bundle did not open with its phrase");

    const Bytes locked = seal(asBytes(plain), code);
    if (!isCodeLocked(locked) || isAccountHeld(locked) || openedBundle(locked, " 7k3qm x9ztb ") != bundle)
        fails.push_back("a code-locked bundle did not open with its code typed another way");
    if (refusedWith([&] { seal(asBytes(plain), "--- !"); }) != Kind::emptyPassphrase ||
        refusedWith([&] { open(locked, " - "); }) != Kind::emptyPassphrase)
        fails.push_back("DECOY: a code without a letter or digit sealed or opened sign-ins");
    } catch (const std::exception& e) {
        fails.push_back(std::string("sealing stopped the self-test: ") + e.what());
    }
    return fails;
}

}  // namespace orlen
