
// In full screen only the held element's subtree is painted, so the overlays
// live inside it; an element that cannot show children (a video, a frame)
// leaves them on the body.
const CHILDLESS = { VIDEO: 1, AUDIO: 1, IFRAME: 1, FRAME: 1, IMG: 1, CANVAS: 1, OBJECT: 1, EMBED: 1 };

function overlayHost() {
  const f = document.fullscreenElement || document.webkitFullscreenElement;
  if (f && !CHILDLESS[f.tagName]) return f;
  return document.body || document.documentElement;
}

function reparent(el) {
  const h = overlayHost();
  if (h && el.parentNode !== h) h.appendChild(el);
}

function moveOverlays() {
  try {
    if (osd) reparent(osd);
    if (sc) reparent(sc);
  } catch (e) {}
}

document.addEventListener("fullscreenchange", moveOverlays, true);
document.addEventListener("webkitfullscreenchange", moveOverlays, true);
