
// Two services undo any script that drives their raw video element, so their
// own players are driven through their own interfaces.
function yt() {
  try {
    const p = document.getElementById("movie_player");
    if (p && typeof p.getPlayerState === "function" && typeof p.playVideo === "function") return p;
  } catch (e) {}
  return null;
}

function nf() {
  try {
    const vp = window.netflix.appContext.state.playerApp.getAPI().videoPlayer;
    const ids = vp.getAllPlayerSessionIds();
    if (!ids || !ids.length) return null;
    let id = ids[0];
    for (let i = 0; i < ids.length; i++) {
      if (typeof ids[i] === "string" && ids[i].indexOf("watch") === 0) {
        id = ids[i];
        break;
      }
    }
    return vp.getVideoPlayerBySessionId(id) || null;
  } catch (e) {
    return null;
  }
}

// Skips d seconds (negative: back).
function seek(d) {
  const y = yt();
  if (y && typeof y.seekTo === "function") {
    y.seekTo(Math.max(0, y.getCurrentTime() + d), true);
    return true;
  }
  const n = nf();
  if (n) {
    n.seek(Math.max(0, n.getCurrentTime() + d * 1000));
    return true;
  }
  const v = video();
  if (!v) return false;
  const end = Number.isFinite(v.duration) ? v.duration : 1e9;
  v.currentTime = Math.min(Math.max(0, v.currentTime + d), end);
  return true;
}

// Play/pause. A second toggle within 350 ms is the same press (a site handler
// firing beside this script), never a new one. The page clock is monotonic, so
// a change of the wall clock cannot swallow presses.
let lastToggle = null;

function toggle() {
  const now = performance.now();
  if (lastToggle !== null && now - lastToggle < 350) {
    klog("toggle", "ignored, " + Math.round(now - lastToggle) + "ms after the last");
    return true;
  }
  lastToggle = now;
  const y = yt();
  if (y) {
    if (y.getPlayerState() === 1) y.pauseVideo();
    else y.playVideo();
    return true;
  }
  const n = nf();
  if (n) {
    if (n.getPaused()) n.play();
    else n.pause();
    return true;
  }
  const v = video();
  if (!v) return false;
  if (v.paused) {
    const p = v.play();
    if (p && typeof p.catch === "function") p.catch(function () {});
  } else {
    v.pause();
  }
  return true;
}
