
// The remote's direct path to the players: no synthetic key in between. It does
// not arm the double-toggle watch. "fullscreen" is the page layer's own
// full-screen toggle, whatever the user bound to a key.
window.__orlenAct = function (what, d) {
  try {
    if (what !== "seek" && what !== "toggle" && what !== "fullscreen") return "unknown";
    if (!yt() && !nf() && !video()) return "no video";
    if (what === "seek") {
      const n = Number(d);
      if (!seek(n)) return "no video";
      show((n > 0 ? "+" : "\u2212") + label(Math.abs(n)));
      return "seek";
    }
    if (what === "fullscreen") return fullscreen() ? "fullscreen" : "no video";
    if (!toggle()) return "no video";
    const v = video();
    show(v && v.paused ? "Paused" : "Play");
    return "toggle";
  } catch (e) {
    return "error: " + (e && e.message !== undefined ? e.message : String(e));
  }
};
