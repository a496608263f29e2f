#include "App/FeedbackBinding.hpp"

#include "Diagnostics/OrlenDiagnosticsApp.hpp"
#include "OrlenDiagnostics/DiagEndpoint.hpp"
#include "Platform/Defaults.hpp"
#include "QXUSwap/BundleIdentity.hpp"

namespace orlen {

FeedbackClient::Config FeedbackBinding::config(const Defaults& defaults, const std::string& bundlePath,
                                               const std::filesystem::path& support) {
    FeedbackClient::Config config;
    config.baseURL = defaults.stringOr(OrlenDiagnosticsApp::feedbackBaseURLKey, DiagEndpoint::defaultFeedbackBaseURL());
    if (auto members = qx::BundleIdentity::members(bundlePath)) {
        config.productName = members->name;
        config.version = members->version.value_or("");
        config.build = members->build.value_or("");
    }
    config.supportFolder = support;
    return config;
}

std::string FeedbackBinding::storeCreditPage(const Defaults& defaults) {
    const std::string page = defaults.stringOr(storeCreditKey, defaultStoreCreditPage);
    return page.starts_with("https://") ? page : std::string(defaultStoreCreditPage);
}

}  // namespace orlen
