#include "MarivoneAccount/MarivoneDeviceCodeRules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace marivone {

namespace {

double numberOr(const nlohmann::json& reply, const char* key, double fallback) {
    if (!reply.is_object()) return fallback;
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_number()) return fallback;
    double value = it->get<double>();
    return std::isfinite(value) ? value : fallback;
}

}  // namespace

double MarivoneDeviceCodeRules::interval(const nlohmann::json& reply) {
    return std::max(numberOr(reply, "interval", defaultInterval), minimumInterval);
}

double MarivoneDeviceCodeRules::life(const nlohmann::json& reply) { return numberOr(reply, "expires_in", defaultLife); }

double MarivoneDeviceCodeRules::tokenRequestLimit(double every) { return std::min(4 * every, requestCeiling); }

std::optional<double> MarivoneDeviceCodeRules::retryAfter(const std::optional<std::string>& header) {
    if (!header || header->empty()) return std::nullopt;
    const char* begin = header->data();
    const char* end = begin + header->size();
    double value = 0;
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

double MarivoneDeviceCodeRules::slowDownWait(std::optional<double> retryAfter, double every) {
    return std::max(std::min(retryAfter.value_or(2 * every), waitCeiling), every);
}

double MarivoneDeviceCodeRules::transportWait(int n, double every, double jitter) {
    return std::min(every * std::pow(2.0, std::min(n, 5)), waitCeiling) + jitter;
}

double MarivoneDeviceCodeRules::nextPollDelay(double after, double timeLeft) {
    return std::max(std::min(after, timeLeft), waitFloor);
}

}  // namespace marivone
