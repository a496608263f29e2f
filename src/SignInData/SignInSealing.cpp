#include "SignInData/SignInSealing.hpp"

#include <algorithm>

#include "ChannelKeys/SignInSeal.hpp"

namespace orlen {

Bytes SignInSealing::sealBundle(std::vector<SignInBundle::Jar> jars, const Sealing& sealing, const std::string& host,
                                double exportedAt) {
    std::stable_sort(jars.begin(), jars.end(),
                     [](const SignInBundle::Jar& a, const SignInBundle::Jar& b) { return a.id < b.id; });
    SignInBundle bundle(exportedAt, host, std::move(jars));
    std::string json = bundle.encode();
    if (auto* code = std::get_if<Passphrase>(&sealing)) return SignInSeal::seal(asBytes(json), code->text);
    return SignInSeal::sealForAccount(asBytes(json));
}

std::pair<Bytes, SignInSealing::ExportResult> SignInSealing::seal(std::vector<SignInBundle::Jar> jars,
                                                                  const Sealing& sealing,
                                                                  std::optional<std::size_t> budget,
                                                                  const std::string& host, double exportedAt) {
    ExportResult result;
    Bytes sealed = sealBundle(jars, sealing, host, exportedAt);
    while (budget && sealed.size() > *budget) {
        auto largest = jars.end();
        for (auto it = jars.begin(); it != jars.end(); ++it)
            if (it->websiteData && (largest == jars.end() || it->websiteData->size() > largest->websiteData->size()))
                largest = it;
        if (largest == jars.end()) break;
        result.trimmed.push_back(largest->id);
        largest->websiteData.reset();
        sealed = sealBundle(jars, sealing, host, exportedAt);
    }
    if (budget && sealed.size() > *budget) throw TooLarge();
    result.channels = static_cast<int>(std::count_if(jars.begin(), jars.end(), [](const SignInBundle::Jar& j) {
        return !j.cookies.empty() || j.websiteData.has_value();
    }));
    result.bytes = sealed.size();
    return {std::move(sealed), std::move(result)};
}

}  // namespace orlen
