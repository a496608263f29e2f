#pragma once
// The feedback client as the application makes it: the service's address
// from the setting "orlen.feedback.baseURL" (the build's default when unset),
// the name, version and build that bundle.json states, and the outbox in the
// support folder. The contact's shared store is the local preference domain
// "com.marivone.orlen.kvs": it stays on this computer. And the store-credit
// page the composer links to, from the setting "orlen.feedback.storeCreditURL".
#include <filesystem>
#include <string>

#include "OrlenDiagnostics/FeedbackClient.hpp"

namespace orlen {

class Defaults;

struct FeedbackBinding {
    static constexpr const char* keyValueDomain = "com.marivone.orlen.kvs";
    // The store-credit page the composer's "How it works" opens.
    // The page may be set as DiagnosticsSettings::feedbackStoreCreditURL.
    static constexpr const char* defaultStoreCreditPage = "https://marivone.com/store-credit";

    static FeedbackClient::Config config(const Defaults& defaults, const std::string& bundlePath,
                                         const std::filesystem::path& support);
    // The setting when it holds an https address, else the default page.
    static std::string storeCreditPage(const Defaults& defaults);
};

}  // namespace orlen
