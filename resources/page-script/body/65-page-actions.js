
// Page functions of the Play menu and the application's own shortcuts.
window.__orlenSpeedHold = function () {
  if (!sc) return false;
  clearTimeout(scTimer);
  return true;
};

window.__orlenDo = function (what) {
  if (!video() && what !== "speedReset") return "no video";
  const skip = function (sign, step) {
    if (!seek(sign * step)) return "no video";
    show((sign < 0 ? "-" : "+") + label(step));
    return "ok";
  };
  switch (what) {
  case "playPause": {
    if (!toggle()) return "no video";
    const v = video();
    show(v && v.paused ? "Paused" : "Play");
    return "ok";
  }
  case "rewind": return skip(-1, B.seek.medium);
  case "forward": return skip(1, B.seek.medium);
  case "backShort": return skip(-1, B.seek.short);
  case "forwardShort": return skip(1, B.seek.short);
  case "speedUp": return nudgeRate(0.25) ? "ok" : "no video";
  case "speedDown": return nudgeRate(-0.25) ? "ok" : "no video";
  case "speedReset": return video() && setRate(1) ? "ok" : "no video";
  case "fullscreen": return fullscreen() ? "ok" : "no video";
  default: return "unknown";
  }
};

window.__orlenRate = function () {
  const v = video();
  return v ? String(v.playbackRate) : "";
};

// Sending to a television or speaker needs the engine's own playback-target
// route, which this engine does not have.
function sendTarget() {
  return video() || document.querySelector("video");
}

window.__orlenSendTo = function () {
  return sendTarget() ? "unsupported" : "no video";
};

window.__orlenSendToState = function () {
  const v = sendTarget();
  return JSON.stringify({ video: !!v, wireless: !!(v && v.webkitCurrentPlaybackTargetIsWireless) });
};
