/*
 * Supplies two page scripts and reads the answer of one. The detector posts a message when a page
 * meets encrypted media or asks for a known key system; the availability body asks the engine for
 * each key system and returns JSON text, which anyAvailable() turns into yes, no or unknown. The
 * names stand in both scripts and in keySystems(), so a change has to reach all three.
 */
#include "Channels/ProtectedVideo.hpp"

#include <nlohmann/json.hpp>

namespace orlen {

const std::vector<std::string>& ProtectedVideo::keySystems() {
    static const std::vector<std::string> list = {"com.widevine.alpha", "com.apple.fps"};
    return list;
}

const std::string& ProtectedVideo::detectorScript() {
    // The mark on `window` makes a second run in the same page return at once, so the function is
    // not wrapped twice. The listener uses the capture phase because "encrypted" events do not
    // bubble. The wrapper returns the original call's promise, so the page gets the engine's own
    // answer.
    static const std::string text = R"JS((function () {
  if (window.__orlenKeyWatch) return;
  Object.defineProperty(window, '__orlenKeyWatch', { value: true });
  var post = function (ks) {
    try { window.webkit.messageHandlers.orlen.postMessage({ action: 'protected', keySystem: String(ks) }); } catch (e) {}
  };
  var wanted = function (ks) { return typeof ks === 'string' && (ks.indexOf('com.widevine.alpha') === 0 || ks.indexOf('com.apple.fps') === 0); };
  document.addEventListener('encrypted', function () { post('encrypted'); }, true);
  var n = window.navigator;
  if (n && typeof n.requestMediaKeySystemAccess === 'function') {
    var original = n.requestMediaKeySystemAccess;
    n.requestMediaKeySystemAccess = function (ks, configs) {
      if (wanted(ks)) post(ks);
      return original.call(n, ks, configs);
    };
  }
})();)JS";
    return text;
}

const std::string& ProtectedVideo::availabilityBody() {
    // Uses await and a bare return, so it must run as the body of an async function.
    static const std::string text = R"JS(
const out = {};
const config = [{ initDataTypes: ['cenc'], videoCapabilities: [{ contentType: 'video/mp4; codecs="avc1.42E01E"' }] }];
for (const ks of ['com.widevine.alpha', 'com.apple.fps']) {
  try {
    if (!navigator.requestMediaKeySystemAccess) { out[ks] = false; continue; }
    await navigator.requestMediaKeySystemAccess(ks, config);
    out[ks] = true;
  } catch (e) { out[ks] = false; }
}
return JSON.stringify(out);
)JS";
    return text;
}

std::optional<bool> ProtectedVideo::anyAvailable(const std::optional<std::string>& answer) {
    if (!answer) return std::nullopt;
    // With exceptions off, bad text parses to a discarded value, which is no object and so reads
    // as unknown.
    auto value = nlohmann::json::parse(*answer, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    for (const auto& ks : keySystems()) {
        auto it = value.find(ks);
        // One true is enough; an object without any, even an empty one, answers false.
        if (it != value.end() && it->is_boolean() && it->get<bool>()) return true;
    }
    return false;
}

}  // namespace orlen
