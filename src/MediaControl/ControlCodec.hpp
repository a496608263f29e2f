#pragma once
// The control protocol's JSON writer and reader, shared by both ends.
//
// The writer is compact, sorts object keys in ascending byte order and writes
// "/" inside strings as "\/". A value it cannot carry (a number that is not
// finite, text that is not UTF-8) fails the whole encoding: encode() then
// answers nullopt, never empty bytes that could pass for an answer. A caller
// that must answer anyway answers 500.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "MediaControl/ControlRequest.hpp"
#include "MediaControl/ControlState.hpp"

namespace orlen::ControlCodec {

std::optional<std::string> encode(const nlohmann::json& value);
std::optional<std::string> encode(const ControlRequest& request);
// Always present for a state holding UTF-8 text: a position that is not
// finite is left out of the answer.
std::optional<std::string> encode(const ControlState& state);

// Reads a command body (request bodies are byte strings):
// 1. more than ControlLimits::maxBodyBytes bytes: bodyTooLarge(count), the JSON
//    is not read;
// 2. the command's own refusals are thrown unchanged;
// 3. anything unreadable (not JSON, not an object, a value of the wrong type):
//    malformedRequest("json").
ControlRequest decodeRequest(std::string_view body);

// Reads a state answer (the phone's side); absent when it does not decode.
std::optional<ControlState> decodeState(std::string_view body);

}  // namespace orlen::ControlCodec
