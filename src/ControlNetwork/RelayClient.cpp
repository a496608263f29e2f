/*
 * Sends one control request through the relay and hands back the computer's answer. exchange()
 * seals the request, posts it to the room derived from the pairing's key, turns each kind of
 * failure into its own exception, and opens the reply with the same sealed bytes it sent.
 */
#include "ControlNetwork/RelayClient.hpp"

#include <algorithm>

#include "Core/Json.hpp"
#include "MediaControl/RelayKeys.hpp"
#include "MediaControl/RelaySeal.hpp"
#include "Platform/HttpClient.hpp"

namespace orlen {
namespace {

constexpr double exchangeLimit = 60;

HttpClient::Options optionsFor(double timeout, std::optional<std::filesystem::path> caFile) {
    HttpClient::Options o;
    // The relay holds a request until the computer answers (or its own
    // time-out): silence is normal up to the whole limit.
    o.idleTimeout = std::min(timeout, exchangeLimit);
    o.extraCAFile = std::move(caFile);
    return o;
}

// Nothing when the body is not a JSON object; the caller then still reports the HTTP status.
std::optional<std::string> relayErrorCode(const std::string& body) {
    auto value = json::parse(body);
    if (!value || !value->is_object()) return std::nullopt;
    return json::stringMember(*value, "error");
}

}  // namespace

// Trailing slashes go because exchange() appends "/r/" itself.
RelayClient::RelayClient(std::string base, Bytes key, double timeout, std::optional<std::filesystem::path> extraCAFile)
    : base_(std::move(base)), key_(std::move(key)), timeout_(timeout),
      http_(std::make_unique<HttpClient>(optionsFor(timeout, std::move(extraCAFile)))) {
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

// Defined here, where HttpClient is a complete type, as unique_ptr needs to delete it.
RelayClient::~RelayClient() = default;

std::string RelayClient::room() const { return RelayKeys::room(key_); }

RelayClient::Result RelayClient::exchange(const std::string& method, const std::string& path,
                                          const std::map<std::string, std::string>& headers, const std::string& body,
                                          const std::optional<Bytes>& sealOverride,
                                          const std::optional<Bytes>& replyKey) const {
    // With sealOverride the method, path, headers and body go unused. The bytes are kept because
    // openReply() needs them below.
    Bytes sealed = sealOverride ? *sealOverride
                                : RelaySeal::sealRequest(RelayRequest::make(method, path, headers, body), key_);
    HttpClient::Request request;
    request.url = base_ + "/r/" + room();
    request.headers = {{"Content-Type", "application/octet-stream"}};
    // A timeout of 90 becomes 60; one of 10 stays 10.
    request.totalLimit = std::min(timeout_, exchangeLimit);
    auto response = http_->post(request, std::string_view(reinterpret_cast<const char*>(sealed.data()), sealed.size()));
    if (response.notHTTP) throw RelayError::malformed();
    if (response.error) throw RelayTransportError("the relay could not be reached: " + *response.error);
    // This is the relay's own status. A 404 from the computer arrives inside a 200 and ends up in
    // Result::status.
    if (response.status != 200) throw RelayError::relay(response.status, relayErrorCode(response.body));
    RelayReply reply = RelaySeal::openReply(asBytes(response.body), replyKey ? *replyKey : key_, sealed);
    return {static_cast<int>(reply.s), reply.body().value_or(std::string())};
}

}  // namespace orlen
