
// The page's main video: the largest rendered video wider than half the
// window; previews and thumbnails never count.
function video() {
  let best = null;
  let bestArea = -1;
  const half = window.innerWidth / 2;
  const list = document.getElementsByTagName("video");
  for (let i = 0; i < list.length; i++) {
    const v = list[i];
    const w = v.clientWidth;
    if (!(w > half)) continue;
    const area = w * v.clientHeight;
    if (area > bestArea) {
      best = v;
      bestArea = area;
    }
  }
  return best;
}

// Typing somewhere: keys belong to the page.
function editable() {
  const a = document.activeElement;
  if (!a) return false;
  const t = a.tagName;
  return t === "INPUT" || t === "TEXTAREA" || t === "SELECT" || a.isContentEditable === true;
}

// Nothing that owns Enter has the focus.
function inert() {
  const a = document.activeElement;
  if (!a || a === document.body || a === document.documentElement) return true;
  const t = a.tagName;
  if (t === "VIDEO") return true;
  return t === "DIV" && !a.hasAttribute("role") && !a.hasAttribute("tabindex");
}

// A skip length as shown: whole minutes as "2m", anything else as "45s".
function label(s) {
  return s % 60 === 0 ? (s / 60) + "m" : s + "s";
}
