#pragma once
// The ways the account service offers to sign in, in the fixed order a
// chooser lists them, each with its chooser title and subtitle and the query
// items that open the service's sign-in page on the right door.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marivone {

enum class MarivoneSignInMethod { link, google, apple, passkey, password };

struct MarivoneSignInMethods {
    static constexpr std::array<MarivoneSignInMethod, 5> allCases{
        MarivoneSignInMethod::link, MarivoneSignInMethod::google, MarivoneSignInMethod::apple,
        MarivoneSignInMethod::passkey, MarivoneSignInMethod::password};

    static std::string rawValue(MarivoneSignInMethod method);
    // Exact, case-sensitive; none for any other text.
    static std::optional<MarivoneSignInMethod> fromRawValue(std::string_view raw);
    static std::string title(MarivoneSignInMethod method);
    static std::string subtitle(MarivoneSignInMethod method);
    // One query item per method; none for a passkey.
    static std::vector<std::pair<std::string, std::string>> hubHint(MarivoneSignInMethod method);

    // The available methods in the fixed order, each once, with `last` first
    // when it is available (and dropped when it is not).
    static std::vector<MarivoneSignInMethod> ordered(std::optional<MarivoneSignInMethod> last,
                                                     const std::vector<MarivoneSignInMethod>& available);
};

}  // namespace marivone
