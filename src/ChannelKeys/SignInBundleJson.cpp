// The JSON form of a sign-in bundle, as every computer of the household reads it.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "ChannelKeys/SignInBundle.hpp"
#include "Core/Base64.hpp"
#include "Core/Json.hpp"

namespace orlen {

namespace {

using json::Value;

// Seconds since 2001 as the JSON form carries them.
Value bundleTime(double unixSeconds) { return Value(unixSeconds - SignInBundle::referenceEpoch); }

Value cookieJson(const SignInBundle::Cookie& c) {
    Value v = {{"name", c.name},     {"value", c.value},   {"domain", c.domain},
               {"path", c.path},     {"secure", c.secure}, {"httpOnly", c.httpOnly}};
    if (c.expires) v["expires"] = bundleTime(*c.expires);
    if (c.sameSite) v["sameSite"] = *c.sameSite;
    return v;
}

Value jarJson(const SignInBundle::Jar& jar) {
    Value cookies = Value::array();
    for (auto& c : jar.cookies) cookies.push_back(cookieJson(c));
    Value v = {{"id", jar.id}, {"cookies", std::move(cookies)}};
    if (jar.websiteData) v["websiteData"] = Base64::encode(*jar.websiteData);
    if (jar.host) v["host"] = *jar.host;
    return v;
}

// Reads one object's members, naming the member's place in the bundle when
// one is missing or of the wrong type.
class Members {
public:
    Members(const Value& object, std::string place) : object_(object), place_(std::move(place)) {}

    const Value* member(const char* name, bool required) {
        auto it = object_.find(name);
        // A null optional member is an absent one, as the other computers read it.
        if (it == object_.end() || (!required && it->is_null())) {
            if (required) fail(name, "is missing");
            return nullptr;
        }
        return &*it;
    }

    std::string text(const char* name) { return *optionalText(name, true); }
    std::optional<std::string> optionalText(const char* name, bool required = false) {
        const Value* v = member(name, required);
        if (!v) return std::nullopt;
        if (!v->is_string()) fail(name, "is not a text");
        return v->get<std::string>();
    }
    bool flag(const char* name) {
        const Value* v = member(name, true);
        if (!v->is_boolean()) fail(name, "is not true or false");
        return v->get<bool>();
    }
    double time(const char* name) { return *optionalTime(name, true); }
    std::optional<double> optionalTime(const char* name, bool required = false) {
        const Value* v = member(name, required);
        if (!v) return std::nullopt;
        if (!v->is_number()) fail(name, "is not a number");
        return v->get<double>() + SignInBundle::referenceEpoch;
    }
    std::int64_t integer(const char* name) {
        const Value* v = member(name, true);
        if (auto i = json::strictInt(*v)) return *i;
        // A whole number written with a fraction or an exponent is still the integer.
        if (v->is_number_float()) {
            double d = v->get<double>();
            if (d == std::trunc(d) && d >= -0x1p63 && d < 0x1p63) return static_cast<std::int64_t>(d);
        }
        fail(name, "is not an integer");
    }
    std::optional<Bytes> optionalBytes(const char* name) {
        auto text = optionalText(name);
        if (!text) return std::nullopt;
        auto bytes = Base64::decode(*text);
        if (!bytes) fail(name, "is not base64");
        return bytes;
    }
    const Value& array(const char* name) {
        const Value* v = member(name, true);
        if (!v->is_array()) fail(name, "is not a list");
        return *v;
    }
    std::string place(const char* name, std::size_t index) const {
        return place_ + "\"" + name + "\"[" + std::to_string(index) + "] ";
    }

private:
    [[noreturn]] void fail(const char* name, const char* what) const {
        throw SignInBundle::DecodeError("The sign-ins do not fit their form: " + place_ + "\"" + name + "\" " + what +
                                        ".");
    }

    const Value& object_;
    std::string place_;
};

const Value& object(const Value& v, const std::string& place) {
    if (!v.is_object()) throw SignInBundle::DecodeError("The sign-ins do not fit their form: " + place + "is not an object.");
    return v;
}

SignInBundle::Cookie cookieOf(const Value& v, const std::string& place) {
    Members m(object(v, place), place);
    SignInBundle::Cookie c;
    c.name = m.text("name");
    c.value = m.text("value");
    c.domain = m.text("domain");
    c.path = m.text("path");
    c.secure = m.flag("secure");
    c.httpOnly = m.flag("httpOnly");
    c.expires = m.optionalTime("expires");
    c.sameSite = m.optionalText("sameSite");
    return c;
}

SignInBundle::Jar jarOf(const Value& v, const std::string& place) {
    Members m(object(v, place), place);
    SignInBundle::Jar jar;
    jar.id = m.text("id");
    const Value& cookies = m.array("cookies");
    for (std::size_t i = 0; i < cookies.size(); ++i) jar.cookies.push_back(cookieOf(cookies[i], m.place("cookies", i)));
    jar.websiteData = m.optionalBytes("websiteData");
    jar.host = m.optionalText("host");
    return jar;
}

}  // namespace

std::string SignInBundle::encode() const {
    Value channelList = Value::array();
    for (auto& jar : channels) channelList.push_back(jarJson(jar));
    Value v = {{"version", version},
               {"exportedAt", bundleTime(exportedAt)},
               {"fromHost", fromHost},
               {"channels", std::move(channelList)}};
    return json::write(v);
}

SignInBundle SignInBundle::decode(std::string_view text) {
    std::optional<Value> root = json::parse(text);
    if (!root) throw DecodeError("The sign-ins are not JSON.");
    Members m(object(*root, "the bundle "), "");
    SignInBundle bundle;
    bundle.version = m.integer("version");
    bundle.exportedAt = m.time("exportedAt");
    bundle.fromHost = m.text("fromHost");
    const Value& jars = m.array("channels");
    for (std::size_t i = 0; i < jars.size(); ++i) bundle.channels.push_back(jarOf(jars[i], m.place("channels", i)));
    return bundle;
}

}  // namespace orlen
