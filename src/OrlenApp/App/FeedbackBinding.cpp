/*
 * Assembles the feedback client's configuration and the store-credit address from stored settings,
 * each with a built-in fallback.
 */
#include "App/FeedbackBinding.hpp"

#include "Diagnostics/OrlenDiagnosticsApp.hpp"
#include "OrlenDiagnostics/DiagEndpoint.hpp"
#include "Platform/Defaults.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "Diagnostics/DiagnosticsSettings.hpp"

namespace orlen {

FeedbackClient::Config FeedbackBinding::config(const Defaults& defaults, const std::string& bundlePath,
                                               const std::filesystem::path& support) {
    FeedbackClient::Config config;
    config.baseURL =
        DiagnosticsSettings::feedbackBaseURL.stored(defaults).value_or(DiagEndpoint::defaultFeedbackBaseURL());
    // Without bundle members the name, version and build keep the Config's own defaults; with
    // them, a missing version or build becomes an empty string.
    if (auto members = qx::BundleIdentity::members(bundlePath)) {
        config.productName = members->name;
        config.version = members->version.value_or("");
        config.build = members->build.value_or("");
    }
    config.supportFolder = support;
    return config;
}

std::string FeedbackBinding::storeCreditPage(const Defaults& defaults) {
    const std::string page =
        DiagnosticsSettings::feedbackStoreCreditURL.stored(defaults).value_or(defaultStoreCreditPage);
    // The test is case-sensitive and looks at the prefix alone: a stored value beginning with
    // http: or HTTPS: gives way to the default page.
    return page.starts_with("https://") ? page : std::string(defaultStoreCreditPage);
}

}  // namespace orlen
