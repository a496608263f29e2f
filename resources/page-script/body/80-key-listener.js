
// The key listener: the same keys on every page, read from B. It stands down
// while the user types, where the focused control owns Enter and where a site
// binds Space itself. Acting on a key keeps it from the page.
function actOn(e) {
  e.preventDefault();
  e.stopImmediatePropagation();
}

// The skip length for the modifiers held, or null when the chord is not a skip
// (Command with Shift stays the application's channel navigation).
function skipStep(md) {
  if (md.m && !md.o && !md.c && !md.s) return B.seek.medium;
  if (md.o && !md.m && !md.c) return B.seek.long;
  if (md.c && !md.m && !md.o) return B.seek.xlong;
  if (!md.m && !md.o && !md.c && !md.s) return B.seek.short;
  return null;
}

function onKey(e) {
  const k = e.key;
  if (e.isComposing || editable()) return;
  const md = modifiers(e);
  if (has(B.playPause, k)) klog("keydown", (e.isTrusted ? "real" : "synthetic") + " repeat=" + (e.repeat ? 1 : 0));

  if (md.m && !md.o && !md.c && !md.s && (has(B.speedUpCmd, k) || has(B.speedDownCmd, k))) {
    if (!video()) return;
    if (nudgeRate(has(B.speedUpCmd, k) ? 0.25 : -0.25)) actOn(e);
    return;
  }

  if (has(B.seekBack, k) || has(B.seekForward, k)) {
    if (!video()) return;
    const forward = has(B.seekForward, k);
    const step = skipStep(md);
    if (step === null) return;
    if (seek(forward ? step : -step)) {
      actOn(e);
      show((forward ? "+" : "\u2212") + label(step));
    }
    return;
  }

  if (md.m || md.o || md.c) return;

  if (has(B.playPause, k) && !(k === "Enter" && !inert())) {
    if (k === " " && yt()) {
      klog("branch", "YouTube owns Space; standing down");
      return;
    }
    const v = video();
    if (!v) {
      klog("branch", "no video, passed to the page");
      return;
    }
    klog("branch", "paused=" + v.paused);
    armDoubleToggle();
    if (toggle()) {
      actOn(e);
      const now = video();
      show(now && now.paused ? "Paused" : "Play");
    }
    return;
  }

  if (has(B.speedUpPlain, k) || has(B.speedDownPlain, k)) {
    if (!video()) {
      klog("speed", "no video");
      return;
    }
    const up = has(B.speedUpPlain, k);
    if (nudgeRate(up ? 0.25 : -0.25)) {
      klog("speed", (up ? "+" : "-") + " -> " + rateNow());
      actOn(e);
    }
    return;
  }

  if (has(B.fullscreen, k)) {
    if (!video()) return;
    if (fullscreen()) actOn(e);
  }
}

// A player that throws while skipping or toggling leaves the key to the page.
listen("keydown", function (e) {
  try { onKey(e); } catch (x) {}
});
