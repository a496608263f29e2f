#pragma once
// The one resume store every Quick Player window of the process uses:
// "quick-resume.json" in the support folder. The composition root makes it and
// gives its store to the players; the quit sequence saves and flushes it.
#include <filesystem>

#include "QuickPlayerCore/QuickResumeStore.hpp"

namespace orlen {

class QuickResume {
public:
    static constexpr const char* fileName = "quick-resume.json";

    // The store of `support`/quick-resume.json, its entries stamped by `clock`.
    QuickResume(const std::filesystem::path& support, std::shared_ptr<Clock> clock);
    QuickResume(const QuickResume&) = delete;
    QuickResume& operator=(const QuickResume&) = delete;

    QuickResumeStore& store() { return store_; }

private:
    QuickResumeStore store_;
};

}  // namespace orlen
