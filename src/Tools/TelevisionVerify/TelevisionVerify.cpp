/*
 * Turns the environment's television switches into typed values, then passes some of them to idle
 * quit and the big-screen offer. read does all the parsing, and a malformed number leaves its
 * field at the default, as if the variable were absent. The two apply overloads act only on what
 * read has set, so without switches they do nothing.
 */
#include "TelevisionVerify/TelevisionVerify.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Television/BigScreenOffer.hpp"
#include "Television/IdleQuit.hpp"

namespace orlen {

namespace {

// A non-empty decimal number, all of the text, finite.
std::optional<double> decimal(const EnvMap& environment, const char* name) {
    auto it = environment.find(name);
    if (it == environment.end() || it->second.empty()) return std::nullopt;
    const char* text = it->second.c_str();
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // strtod stops at the first character it cannot use, so "12s" ends short of the text and is
    // refused. It does accept "inf" and "nan", which the finite test turns away.
    if (end != text + it->second.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The whole text as a decimal integer (an optional sign, then digits).
std::optional<int> wholeNumber(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts a minus sign but no plus, so the plus is skipped by hand: "+15" gives 15,
    // and a lone "+" leaves nothing to read.
    if (first != last && *first == '+') ++first;
    if (first == last) return std::nullopt;
    auto [end, ec] = std::from_chars(first, last, value);
    // A number too large for int sets ec, and "15%" leaves end before last; both give nullopt, not
    // a partial value.
    if (ec != std::errc() || end != last) return std::nullopt;
    return value;
}

}  // namespace

TelevisionVerify TelevisionVerify::read(const EnvMap& environment) {
    TelevisionVerify v;
    v.testInstance = OrlenEnvPolicy::isEphemeralInstance(environment);
    v.idleQuitSeconds = decimal(environment, idleQuitVariable);
    if (auto battery = lookup(environment, batteryVariable)) v.batteryLevel = wholeNumber(*battery);
    v.noSleep = lookup(environment, noSleepVariable).value_or("") == "1";
    if (auto mode = lookup(environment, bigScreenVariable); mode && !mode->empty()) v.bigScreenProbe = *mode;
    v.tvSoundProbe = lookup(environment, tvSoundVariable).value_or("") == "1";
    if (auto width = decimal(environment, extDisplayWidthVariable)) v.extDisplay.width = *width;
    if (auto settle = decimal(environment, extDisplaySettleVariable); settle && *settle >= 0)
        v.extDisplay.settle = *settle;
    v.extDisplay.play = lookup(environment, extDisplayPlayVariable).value_or("") != "0";
    return v;
}

void TelevisionVerify::apply(IdleQuit& idle) const {
    if (idleQuitSeconds) idle.limitSeconds(*idleQuitSeconds);
}

void TelevisionVerify::apply(BigScreenOffer& offer) const {
    if (bigScreenProbe) offer.probe(*bigScreenProbe);
    if (tvSoundProbe) offer.probeSound();
}

}  // namespace orlen
