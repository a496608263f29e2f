
// The playback-quality sample of the main video.
window.__orlenQuality = function () {
  const v = video();
  if (!v) return JSON.stringify({ video: false });
  let total = 0;
  let dropped = 0;
  let q = null;
  try { if (typeof v.getVideoPlaybackQuality === "function") q = v.getVideoPlaybackQuality(); } catch (e) {}
  if (q) {
    total = q.totalVideoFrames || 0;
    dropped = q.droppedVideoFrames || 0;
  } else if (typeof v.webkitDecodedFrameCount === "number") {
    total = v.webkitDecodedFrameCount;
    dropped = v.webkitDroppedFrameCount || 0;
  }
  const f = document.fullscreenElement || document.webkitFullscreenElement;
  return JSON.stringify({
    video: true,
    host: location.hostname,
    w: v.videoWidth,
    h: v.videoHeight,
    cw: v.clientWidth,
    ch: v.clientHeight,
    dpr: window.devicePixelRatio,
    t: v.currentTime,
    paused: v.paused,
    total: total,
    dropped: dropped,
    fs: !!f && (f === v || f.contains(v)),
    muted: v.muted || v.volume === 0,
    rate: v.playbackRate,
    drm: !!(v.mediaKeys || v.webkitKeys)
  });
};
