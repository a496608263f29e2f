#include "ChannelKeysSelftest/SiriRemotePairingPolicySelftest.hpp"

namespace orlen {

std::vector<std::string> SiriRemotePairingPolicySelftest::selftest(const Canonicalizer& canonical) {
    std::vector<std::string> failures;
    const std::string address = "a4:83:e7:10:20:3f";
    bool forms = true;
    for (std::string_view form : {"A4-83-E7-10-20-3F", "a483e710203f", "a4:83:e7:10:20:3f"})
        forms = forms && canonical(form) == address;
    if (!forms) failures.push_back("address control: address forms did not canonicalize");

    bool refused = true;
    for (std::string_view decoy : {"a4:83:e7:10:20", "Siri Remote", "a4/83/e7/10/20/3f", "a4:83::e7:10:20:3f",
                                   "a4:83-e7:10:20:3f", "a483e710203g"})
        refused = refused && !canonical(decoy);
    if (!refused) failures.push_back("address decoy: a non-address canonicalized");
    return failures;
}

}  // namespace orlen
