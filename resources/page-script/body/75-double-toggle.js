
// The double-toggle watch: a play/pause key arms it, and two play or pause
// changes within 900 ms of the press mean that something else toggled as well
// as this script. Reported once per page, with no page content but the host.
let ppAt = -1;
let ppMoves = 0;
let ppTold = false;

function armDoubleToggle() {
  ppAt = performance.now();
  ppMoves = 0;
}

function notePlayState(e) {
  const v = e.target;
  if (!v || v.tagName !== "VIDEO") return;
  let at = 0;
  try {
    const t = v.currentTime;
    if (Number.isFinite(t)) at = Math.round(t * 10) / 10;
  } catch (x) {}
  klog(e.type, at);
  if (ppAt < 0) return;
  if (performance.now() - ppAt > 900) {
    ppAt = -1;
    return;
  }
  ppMoves++;
  if (ppMoves === 2 && !ppTold) {
    ppTold = true;
    post({ action: "doubletoggle", host: location.hostname, ring: JSON.stringify(ring.slice(-8)) });
  }
}

listen("play", notePlayState);
listen("pause", notePlayState);
