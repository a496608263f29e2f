
// Full screen inside the window: the page's own requests pin the element over
// the viewport instead of handing the screen to the desktop.
let fsStyle = null;
const FS_RELAY = "orlen-fs-relay-v1";
const FS_SHEET = '[data-orlen-fs="1"]{' +
  "position:fixed!important;inset:0!important;top:0!important;left:0!important;width:100vw!important;height:100vh!important;" +
  "max-width:none!important;max-height:none!important;margin:0!important;padding:0!important;transform:none!important;" +
  "z-index:2147483645!important;background:#000!important;border-radius:0!important;" +
  '} [data-orlen-fs-anc="1"]{' +
  "transform:none!important;filter:none!important;backdrop-filter:none!important;perspective:none!important;" +
  "contain:none!important;will-change:auto!important;clip-path:none!important;overflow:visible!important;z-index:auto!important;" +
  '} [data-orlen-fs="1"] video{' +
  "position:fixed!important;left:0!important;top:0!important;width:100vw!important;height:100vh!important;object-fit:contain;" +
  "} html,body{overflow:hidden!important}";

function fsChanged(el) {
  try { el.dispatchEvent(new Event("fullscreenchange", { bubbles: true })); } catch (e) {}
  try { el.dispatchEvent(new Event("webkitfullscreenchange", { bubbles: true })); } catch (e) {}
}

// Only the top frame talks to the application about full screen. A child frame
// asks its parent to pin the frame element that holds it, which climbs to the
// top, and the top tells the application.
function fsTell(on) {
  if (window.top === window) {
    post({ action: "fullscreen", on: on });
    return;
  }
  try { window.parent.postMessage({ orlen: FS_RELAY, on: on }, "*"); } catch (e) {}
}

// The frame element of this document whose window is w, or null.
function frameOf(w) {
  const frames = document.querySelectorAll("iframe, frame");
  for (let i = 0; i < frames.length; i++) {
    if (frames[i].contentWindow === w) return frames[i];
  }
  return null;
}

// A held frame element lets go of whatever its document pinned.
function fsReleaseChild(el) {
  try {
    if (el && (el.tagName === "IFRAME" || el.tagName === "FRAME") && el.contentWindow) {
      el.contentWindow.postMessage({ orlen: FS_RELAY, exit: true }, "*");
    }
  } catch (e) {}
}

function fsEnter(el) {
  if (!el || el === fsEl) return;
  if (fsEl) {
    fsEl.removeAttribute("data-orlen-fs");
    fsReleaseChild(fsEl);
  }
  fsEl = el;
  el.setAttribute("data-orlen-fs", "1");
  const root = document.documentElement;
  for (let a = el.parentElement; a && a !== root; a = a.parentElement) a.setAttribute("data-orlen-fs-anc", "1");
  if (!fsStyle) {
    fsStyle = document.createElement("style");
    fsStyle.textContent = FS_SHEET;
  }
  (document.head || root).appendChild(fsStyle);
  fsTell(true);
  fsChanged(el);
}

function fsLeave(tell) {
  if (!fsEl) return;
  const was = fsEl;
  fsEl = null;
  was.removeAttribute("data-orlen-fs");
  const marked = document.querySelectorAll("[data-orlen-fs-anc]");
  for (let i = 0; i < marked.length; i++) marked[i].removeAttribute("data-orlen-fs-anc");
  if (fsStyle && fsStyle.parentNode) fsStyle.parentNode.removeChild(fsStyle);
  fsReleaseChild(was);
  if (tell) fsTell(false);
  fsChanged(was);
}

if (SAME_SPACE) {
  fsHooks = { enter: fsEnter, leave: fsLeave, container: container };

  window.__orlenExitFullscreen = function () { fsLeave(false); };

  listen("keydown", function (e) {
    if (e.key === "Escape" && fsEl && !editable()) {
      fsLeave(true);
      e.preventDefault();
      e.stopImmediatePropagation();
      return true;
    }
    return false;
  });

  // Child frames climb up (only from a frame of this document); a release
  // comes down (only from this frame's own parent).
  listen("message", function (e) {
    const d = e.data;
    if (!d || typeof d !== "object" || d.orlen !== FS_RELAY) return;
    if (d.exit === true) {
      if (window.top !== window && e.source === window.parent) fsLeave(false);
      return;
    }
    const el = frameOf(e.source);
    if (!el) return;
    if (d.on === true) fsEnter(el);
    else if (d.on === false && fsEl === el) fsLeave(true);
  });
}
