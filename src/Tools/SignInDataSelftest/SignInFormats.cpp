#include "SignInDataSelftest/SignInFormats.hpp"

#include <ostream>

#include "ChannelKeysSelftest/SignInFreshnessSelftest.hpp"
#include "ChannelKeys/SignInPhrase.hpp"
#include "ChannelKeys/SignInSeal.hpp"

namespace orlen {

SignInFormats::SealPrimitives SignInFormats::SealPrimitives::ofSignInSeal() {
    return {[](ByteView p, std::string_view code) { return SignInSeal::seal(p, code); },
            [](ByteView p) { return SignInSeal::sealForAccount(p); },
            [](ByteView blob, std::string_view code) { return SignInSeal::open(blob, code); },
            [](ByteView blob) { return SignInSeal::isAccountHeld(blob); },
            [] { return SignInPhrase::generate(); }};
}

std::vector<std::string> SignInFormats::allLines(const SealPrimitives& primitives, const std::filesystem::path& workRoot) {
    std::vector<std::string> lines = cryptoSelftest(primitives);
    for (auto& line : archiveSelftest(workRoot)) lines.push_back(std::move(line));
    for (auto& line : SignInFreshnessSelftest::selftest()) lines.push_back(std::move(line));
    return lines;
}

std::string SignInFormats::summary(const std::vector<std::string>& lines) {
    if (lines.empty()) return "PASS: sign-in formats, archive and merge";
    std::string text = "FAIL";
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

int SignInFormats::selftestCLI(std::ostream& out, const SealPrimitives& primitives, const std::filesystem::path& workRoot) {
    std::vector<std::string> lines = allLines(primitives, workRoot);
    out << summary(lines) << "\n";
    out.flush();
    return lines.empty() ? 0 : 1;
}

std::string SignInFormats::probeReport(const std::vector<std::string>& lines) {
    std::string text = lines.empty() ? "PASS\n" : "FAIL\n";
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text + "state=done\n";
}

}  // namespace orlen
