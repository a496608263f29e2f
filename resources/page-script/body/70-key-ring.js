
// The key ring: the last 80 key and video events, so a double play/pause can
// name its own cause.
const ring = [];

function klog(what, extra) {
  try {
    ring.push({ t: Math.round(performance.now()), what: what, extra: extra === undefined ? null : extra });
    if (ring.length > 80) ring.shift();
  } catch (e) {}
}

window.__orlenKeyRead = function (clear) {
  const text = JSON.stringify(ring);
  if (clear) ring.length = 0;
  return text;
};
