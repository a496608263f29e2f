
// The largest box that is still essentially the video.
function container(v) {
  const area = v.clientWidth * v.clientHeight;
  let el = v;
  for (let i = 0; i < 6; i++) {
    const p = el.parentElement;
    if (!p || p === document.body || p === document.documentElement) break;
    if (p.clientWidth * p.clientHeight > 1.25 * area) break;
    el = p;
  }
  return el;
}

// The site's own button comes first, so the site shows its own controls.
const SITE_FULLSCREEN = '.ytp-fullscreen-button, button[data-uia*="fullscreen"], ' +
  'button[aria-label*="ull screen"], button[aria-label*="ullscreen"], ' +
  'button[title*="ull screen"], button[title*="ullscreen"]';

function fullscreen() {
  if (document.fullscreenElement || document.webkitFullscreenElement) {
    klog("fullscreen", "exit");
    let p = null;
    if (typeof document.exitFullscreen === "function") p = document.exitFullscreen();
    else if (typeof document.webkitExitFullscreen === "function") document.webkitExitFullscreen();
    if (p && typeof p.catch === "function") p.catch(function () {});
    return true;
  }
  const site = document.querySelector(SITE_FULLSCREEN);
  if (site) {
    const r = site.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) {
      klog("fullscreen", "site control");
      site.click();
      return true;
    }
  }
  const v = video();
  if (!v) return false;
  const c = container(v);
  klog("fullscreen", "container " + c.tagName);
  let p = null;
  if (typeof c.requestFullscreen === "function") p = c.requestFullscreen();
  else if (typeof c.webkitRequestFullscreen === "function") c.webkitRequestFullscreen();
  if (p && typeof p.catch === "function") p.catch(function () {});
  return true;
}
