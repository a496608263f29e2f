
// Read-only probes of what the page plays, and the probe relay that reaches
// players inside frames of other origins: requests go down one level at a time,
// answers climb back to the top. Requests are taken only from this frame's
// parent and answers only from its own child frames, so no other frame can
// read this page's address and title or fill its list.
const PROBE_RELAY = "orlen-probe-relay-v1";
const PROBE_KEEP = 40;
// Answers this frame may still carry upward for its parent's last request.
let probeCarry = PROBE_KEEP;

function speedControlPlace() {
  if (!sc) return "no control";
  const f = document.fullscreenElement || document.webkitFullscreenElement;
  if (!f) return "not fullscreen";
  return f.contains(sc) ? "inside fullscreen" : "ORPHANED outside fullscreen";
}

function probeAnswer() {
  const url = String(location.href);
  const title = String(document.title);
  const v = video() || document.querySelector("video");
  if (!v) return JSON.stringify({ video: false, url: url, title: title });
  return JSON.stringify({
    video: true,
    url: url,
    title: title,
    w: v.videoWidth,
    h: v.videoHeight,
    cw: v.clientWidth,
    ch: v.clientHeight,
    t: v.currentTime,
    paused: v.paused,
    ready: v.readyState,
    rate: v.playbackRate,
    fsEl: !!(document.fullscreenElement || document.webkitFullscreenElement),
    scPaintable: speedControlPlace(),
    speedControlVisible: !!sc && sc.style.opacity === "1",
    frames: v.webkitDecodedFrameCount || 0,
    dropped: v.webkitDroppedFrameCount || 0,
    keys: !!(v.mediaKeys || v.webkitKeys),
    src: String(v.currentSrc || "").slice(0, 60)
  });
}

function isChildFrame(w) {
  if (!w) return false;
  for (let i = 0; i < window.frames.length; i++) {
    if (window.frames[i] === w) return true;
  }
  return false;
}

function askChildFrames() {
  let asked = 0;
  for (let i = 0; i < window.frames.length; i++) {
    try {
      window.frames[i].postMessage({ orlen: PROBE_RELAY, kind: "req" }, "*");
      asked++;
    } catch (e) {}
  }
  return asked;
}

function probeScore(text) {
  const o = JSON.parse(text);
  if (!o || typeof o !== "object" || !o.video) return 0;
  if (o.paused === false && o.ready > 1) return 3;
  return o.ready > 1 ? 2 : 1;
}

window.__orlenProbe = function () {
  return probeAnswer();
};

window.__orlenProbeAsk = function () {
  probeAnswers.length = 0;
  return askChildFrames();
};

// This frame's own reading first, so it wins ties and a page without frames
// answers as if there were no relay.
window.__orlenProbeBest = function () {
  const candidates = [];
  try { candidates.push(probeAnswer()); } catch (e) {}
  for (let i = 0; i < probeAnswers.length; i++) candidates.push(probeAnswers[i]);
  let best = null;
  let bestScore = -1;
  for (const text of candidates) {
    let score;
    try { score = probeScore(text); } catch (e) { continue; }
    if (score > bestScore) {
      best = text;
      bestScore = score;
    }
  }
  return best !== null ? best : JSON.stringify({ video: false, frames_asked: window.frames.length });
};

listen("message", function (e) {
  const d = e.data;
  if (!d || typeof d !== "object" || d.orlen !== PROBE_RELAY) return;
  const top = window.parent === window;
  if (d.kind === "req") {
    if (top || e.source !== window.parent) return;
    probeCarry = PROBE_KEEP;
    try { e.source.postMessage({ orlen: PROBE_RELAY, kind: "res", body: probeAnswer() }, "*"); } catch (x) {}
    askChildFrames();
  } else if (d.kind === "res" && typeof d.body === "string") {
    if (!isChildFrame(e.source)) return;
    if (probeAnswers.length < PROBE_KEEP) probeAnswers.push(d.body);
    if (!top && probeCarry > 0) {
      probeCarry--;
      try { window.parent.postMessage({ orlen: PROBE_RELAY, kind: "res", body: d.body }, "*"); } catch (x) {}
    }
  }
});
