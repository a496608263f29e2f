#pragma once
// The built-in checks that the sign-in formats still hold: the sealed bundle
// in its three versions, the website-data archive of both kinds on a made-up
// WebKitGTK store, and the restore of an archive into another store. Each
// check returns its failure lines, fixed English sentences, empty when all is
// well; a check never throws. "--selftest-signins" runs them all with the
// freshness rules' check; a test instance with ORLEN_PROBE_CRYPTO=1 runs the
// seal check alone.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Bytes.hpp"

namespace orlen {

struct SignInFormats {
    // The seal operations the seal check runs on: SignInSeal's and
    // SignInPhrase's in the product; a test hands in a broken one to see its
    // line.
    struct SealPrimitives {
        std::function<Bytes(ByteView plaintext, std::string_view code)> seal;
        std::function<Bytes(ByteView plaintext)> sealForAccount;
        std::function<Bytes(ByteView blob, std::string_view code)> open;  // throws when it does not open
        std::function<bool(ByteView blob)> isAccountHeld;
        std::function<std::string()> newCode;
        static SealPrimitives ofSignInSeal();
    };

    static std::vector<std::string> cryptoSelftest(const SealPrimitives& primitives);
    // Works in a private folder made in `workRoot` and removed before it returns.
    static std::vector<std::string> archiveSelftest(const std::filesystem::path& workRoot);

    // The seal check, the archive check and the freshness check's lines, in that order.
    static std::vector<std::string> allLines(const SealPrimitives& primitives, const std::filesystem::path& workRoot);
    // "PASS: sign-in formats, archive and merge", or "FAIL" and each line after two spaces.
    static std::string summary(const std::vector<std::string>& lines);
    // Prints the summary of every check with a line feed; 0 when none failed, else 1.
    static int selftestCLI(std::ostream& out, const SealPrimitives& primitives, const std::filesystem::path& workRoot);
    // The probe's report file: "PASS" or "FAIL" and the indented lines, then "state=done".
    static std::string probeReport(const std::vector<std::string>& lines);
};

}  // namespace orlen
