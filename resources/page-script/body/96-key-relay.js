
// Keys the application delivers as if typed, carried down into child frames
// when nobody here acted on them (the player often lives in a frame of another
// origin). Relays come down only from this frame's parent, so no other frame
// can drive this one.
const KEY_RELAY = "orlen-key-relay-v1";

function deliverKey(key, mods) {
  const target = document.body || document.documentElement;
  if (!target) return false;
  const init = { key: key, bubbles: true, cancelable: true };
  if (mods && typeof mods === "object") {
    for (const name of Object.keys(mods)) init[name] = mods[name];
  }
  const ev = new KeyboardEvent("keydown", init);
  target.dispatchEvent(ev);
  if (ev.defaultPrevented) return true;
  let sent = 0;
  for (let i = 0; i < window.frames.length; i++) {
    try {
      window.frames[i].postMessage({ orlen: KEY_RELAY, key: key, mods: mods }, "*");
      sent++;
    } catch (e) {}
  }
  if (sent > 0) {
    klog("relay", key + " -> " + sent + " frame(s)");
    return "relayed";
  }
  return false;
}

window.__orlenKey = function (key, mods) {
  return deliverKey(key, mods);
};

listen("message", function (e) {
  const d = e.data;
  if (!d || typeof d !== "object" || d.orlen !== KEY_RELAY || typeof d.key !== "string") return;
  if (window.parent === window || e.source !== window.parent) return;
  klog("relay-in", d.key);
  deliverKey(d.key, d.mods && typeof d.mods === "object" ? d.mods : undefined);
});
