#pragma once
// Proves the attention sheet's naming path end to end without the sheet: the
// first unnamed video of the household's own library is searched as "Blade
// Runner", the candidate of 2017 (else the first) is applied to the file, and
// what the library then holds for it is read back. The report
// ("orlen-picker-verify.txt" in the frame's folder) is written whole once
// the check ends. The check renames a real file, so it runs only in a test
// instance's own support folder; elsewhere it reports NOT MEASURED and
// touches nothing. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "MediaMetadata/Enricher.hpp"

namespace orlen {

class MeshCoordinator;
class VerificationHooks;

class NamingCheck {
public:
    static constexpr const char* topic = "picker-verify";
    static constexpr const char* query = "Blade Runner";
    static constexpr const char* preferredYear = "2017";
    static constexpr int attentionLimit = 500;
    static constexpr int readBackLimit = 5000;
    static constexpr const char* notMeasured =
        "NOT MEASURED: the picker check renames a library file for real, so it runs only with a test support folder";

    // `testSupport`: the support folder is a test instance's own.
    NamingCheck(MeshCoordinator& mesh, VerificationHooks& frame, bool testSupport);
    ~NamingCheck();

    void run();

    // The candidate applied: the first of `preferredYear`, else the first;
    // none for an empty list.
    static const Enricher::Candidate* choose(const std::vector<Enricher::Candidate>& candidates);

private:
    MeshCoordinator& mesh_;
    VerificationHooks& frame_;
    bool testSupport_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
