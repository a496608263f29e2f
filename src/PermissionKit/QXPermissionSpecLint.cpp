/*
 * Checks permission specs against the wizard's content rules and returns a finding for each
 * breach. Permissions are first copied into plain specs by QXPermissionSpec::of, so the rules read
 * only spec fields and an image test passed in by the caller. A breach does not stop the run:
 * later rules and later specs are still checked, findings follow the order of the specs, and an
 * empty result means that no rule was broken.
 */
#include "PermissionKit/QXPermissionSpecLint.hpp"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>

namespace qx {

namespace {

bool whiteSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& text) {
    // For text that is all white space, begin reaches end and the second loop does not run, so the
    // result is empty; blank() relies on this.
    std::size_t begin = 0, end = text.size();
    while (begin < end && whiteSpace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && whiteSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool blank(const std::string& text) { return trimmed(text).empty(); }

std::string lowered(std::string text) {
    // The cast to unsigned char is required: std::tolower is undefined for negative values other
    // than EOF, which bytes of UTF-8 text can be where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool containsAny(const std::string& text, std::initializer_list<const char*> words) {
    // A plain, case-sensitive substring search, so callers pass lowered text and lower-case words.
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.find(w) != std::string::npos; });
}

// The scheme of a URL text: the letters before the first ':' when they form a
// valid scheme (a letter, then letters, digits, '+', '-' or '.'); none otherwise.
std::optional<std::string> scheme(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    // "x-apple.systempreferences:abc" yields "x-apple.systempreferences", while "1a:b", ":b" and
    // text without a colon yield none.
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return url.substr(0, colon);
}

}  // namespace

QXPermissionSpec QXPermissionSpec::of(const QXPermission& p) {
    // The values are matched by position, so their order must follow the spec's fields; swapping
    // two of the same type would still compile.
    return QXPermissionSpec{p.id(),        p.title(),          p.benefit(),           p.bullets(),
                            p.boundary(),  p.settingsURL(),    p.isOptional(),        p.costOfSkipping(),
                            p.rowsToTick(), p.requiresManualDrag(), p.dialogImageName(), {}};
}

std::string QXPermissionLintFinding::description() const { return "[" + permissionID + "] " + rule + ": " + detail; }

std::vector<QXPermissionLintFinding> QXPermissionSpecLint::check(const std::vector<QXPermissionSpec>& specs,
                                                                 const ImageTest& resolveImage) {
    std::vector<QXPermissionLintFinding> findings;
    std::set<std::string> seen;
    for (const QXPermissionSpec& s : specs) {
        // Stamps each finding with the current spec's id, so the rules below give only a name and
        // a detail.
        auto find = [&](const char* rule, std::string detail) { findings.push_back({s.id, rule, std::move(detail)}); };
        // The first holder of an id is not reported, only later ones: ids a, b, a give one
        // finding, for the third spec. The repeated spec still goes through the other rules.
        if (!seen.insert(s.id).second) find("duplicate-id", "two permissions share the id '" + s.id + "'");
        if (s.bullets.size() != 3)
            find("three-bullets", "needs exactly 3 concrete bullets, has " + std::to_string(s.bullets.size()) +
                                      ". One benefit line is not enough; three specifics is what converts.");
        // Independent of the count: two bullets with one blank give two findings under the same
        // rule name, while an empty list gives only the count finding.
        if (!s.bullets.empty() && std::any_of(s.bullets.begin(), s.bullets.end(), blank))
            find("three-bullets", "a bullet is blank");
        const std::string boundary = trimmed(s.boundary);
        if (boundary.empty()) {
            find("privacy-boundary",
                 "no boundary sentence. This is the highest-value element in the flow: say what the app will NOT do.");
        } else {
            const std::string lower = lowered(boundary);
            if (!containsAny(lower, {"never", "only", "does not", "no "}))
                find("privacy-boundary",
                     "boundary does not state a limit. A boundary names what is NOT done ('only\u2026, never\u2026'), "
                     "it does not describe the feature.");
            // Checked even when a limit was found: "We never sell data. We respect your privacy."
            // passes the test above on "never" and is still reported here.
            if (containsAny(lower, {"we take your privacy seriously", "industry-standard", "bank-level",
                                    "your privacy matters", "we value your privacy", "secure and private",
                                    "we respect your privacy"}))
                find("privacy-boundary", "boundary is marketing, not a checkable commitment: '" + boundary + "'");
        }
        if (blank(s.benefit)) find("benefit", "no one-line benefit tied to the outcome");
        // Only optional permissions need this text; a missing cost and a blank one are treated
        // alike.
        if (s.isOptional && (!s.costOfSkipping || blank(*s.costOfSkipping)))
            find("cost-of-skipping",
                 "optional permission does not say what declining costs. A flow that lets someone say no, and says "
                 "what no costs, earns trust.");
        // A link without a valid scheme yields none, which differs from the expected value, so it
        // is reported as well. Only the scheme is compared, not the pane after it.
        if (scheme(s.settingsURL) != std::optional<std::string>("x-apple.systempreferences"))
            find("deep-link", "settingsURL is not an x-apple.systempreferences: pane link ('" + s.settingsURL +
                                  "'). 'Open Settings and find it' is the failure this replaces.");
        if (s.requiresManualDrag && s.rowsToTick.empty())
            find("rows-to-tick",
                 "a drag-in permission must name the exact row(s) to add, or the animation teaches a gesture with no "
                 "target.");
        if (s.dialogImageName) {
            const std::string& n = *s.dialogImageName;
            // A blank name is reported on its own and never reaches the image test.
            if (blank(n)) {
                find("dialog-image", "dialogImageName is set but empty.");
            } else if (!(resolveImage(n, true) && resolveImage(n, false))) {
                find("dialog-image", "dialogImageName '" + n +
                                         "' does not resolve for both themes in this bundle, so the wizard will silently "
                                         "show no dialog picture in at least one appearance. Ship '" +
                                         n + "-dark' and '" + n + "-light', or a single '" + n + "' that suits both.");
            }
        }
    }
    return findings;
}

std::vector<QXPermissionLintFinding> QXPermissionSpecLint::check(const std::vector<QXPermission>& permissions,
                                                                 const std::filesystem::path& images) {
    std::vector<QXPermissionSpec> specs;
    specs.reserve(permissions.size());
    for (const auto& p : permissions) specs.push_back(QXPermissionSpec::of(p));
    // Holding images by reference is fine because check() uses the test only during this call.
    // Only whether a picture resolves matters; the result itself is dropped.
    return check(specs, [&images](const std::string& name, bool dark) {
        return QXPermission::resolveDialogImage(name, dark, images).has_value();
    });
}

}  // namespace qx
