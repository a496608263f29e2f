/*
 * Keeps the fixed wording and identifiers of the sign-in methods in one table, which the lookups
 * read through a shared row search, and works out the order in which the methods are offered.
 */
#include "MarivoneAccount/MarivoneSignInMethod.hpp"

#include <algorithm>

namespace marivone {

namespace {

struct MethodRow {
    MarivoneSignInMethod method;
    const char* raw;
    const char* title;
    const char* subtitle;
    const char* hintName;  // null: no hint
    const char* hintValue;
};

// Each method passed to rowOf needs a row here, since its search result is dereferenced without a
// test for the end.
constexpr MethodRow kMethodRows[] = {
    {MarivoneSignInMethod::link, "link", "Email me a sign-in link", "One tap from your inbox, no password needed",
     "door", "link"},
    {MarivoneSignInMethod::google, "google", "Continue with Google", "Use your Google account", "provider", "google"},
    {MarivoneSignInMethod::apple, "apple", "Continue with Apple", "Use your Apple Account", "provider", "apple"},
    {MarivoneSignInMethod::passkey, "passkey", "Use a passkey", "In your browser, with your phone or a security key", nullptr, nullptr},
    {MarivoneSignInMethod::password, "password", "Use a password", "Sign in with your email and password", "door",
     "password"},
};

const MethodRow& rowOf(MarivoneSignInMethod method) {
    return *std::find_if(std::begin(kMethodRows), std::end(kMethodRows),
                         [&](const MethodRow& row) { return row.method == method; });
}

}  // namespace

std::string MarivoneSignInMethods::rawValue(MarivoneSignInMethod method) { return rowOf(method).raw; }

// The match is exact and case-sensitive: "google" finds its method, "Google" gives none.
std::optional<MarivoneSignInMethod> MarivoneSignInMethods::fromRawValue(std::string_view raw) {
    for (const auto& row : kMethodRows)
        if (raw == row.raw) return row.method;
    return std::nullopt;
}

std::string MarivoneSignInMethods::title(MarivoneSignInMethod method) { return rowOf(method).title; }

std::string MarivoneSignInMethods::subtitle(MarivoneSignInMethod method) { return rowOf(method).subtitle; }

std::vector<std::pair<std::string, std::string>> MarivoneSignInMethods::hubHint(MarivoneSignInMethod method) {
    const auto& row = rowOf(method);
    // A row's hint name and value are null together, as for the passkey, so testing the name also
    // guards the string built from the value.
    if (!row.hintName) return {};
    return {{row.hintName, row.hintValue}};
}

// Puts the last used method first and the other offered ones after it in the order of `allCases`,
// not of `available`. With `last` google and `available` {password, google}, the result is google,
// password. A `last` that is not offered is left out, and a method listed twice in `available`
// adds no second entry through the loop.
std::vector<MarivoneSignInMethod> MarivoneSignInMethods::ordered(std::optional<MarivoneSignInMethod> last,
                                                                 const std::vector<MarivoneSignInMethod>& available) {
    auto offered = [&](MarivoneSignInMethod m) { return std::ranges::find(available, m) != available.end(); };
    std::vector<MarivoneSignInMethod> out;
    for (auto method : allCases)
        if (offered(method) && method != last) out.push_back(method);
    if (last && offered(*last)) out.insert(out.begin(), *last);
    return out;
}

}  // namespace marivone
