#include "MediaControl/ControlCodec.hpp"

#include <stdexcept>

#include "Core/Json.hpp"
#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlLimits.hpp"

namespace orlen::ControlCodec {

std::optional<std::string> encode(const nlohmann::json& value) {
    try {
        return json::write(value, {.escapeSlash = true});
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::optional<std::string> encode(const ControlRequest& request) { return encode(request.toJson()); }

std::optional<std::string> encode(const ControlState& state) { return encode(state.toJson()); }

ControlRequest decodeRequest(std::string_view body) {
    if (static_cast<std::int64_t>(body.size()) > ControlLimits::maxBodyBytes)
        throw ControlError::bodyTooLarge(static_cast<std::int64_t>(body.size()));
    auto value = json::parse(body);
    if (!value) throw ControlError::malformedRequest("json");
    try {
        return ControlRequest::fromJson(*value);
    } catch (const ControlRequest::ShapeError&) {
        throw ControlError::malformedRequest("json");
    }
}

std::optional<ControlState> decodeState(std::string_view body) {
    auto value = json::parse(body);
    if (!value) return std::nullopt;
    return ControlState::fromJson(*value);
}

}  // namespace orlen::ControlCodec
