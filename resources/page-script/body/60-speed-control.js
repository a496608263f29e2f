
// The speed control: the rate at rest, four chips under the pointer.
let sc = null;
let scRate = null;
let scChips = null;
let scTimer = 0;
let lastPosted = null;
const SC_STYLE = "position:fixed;left:16px;top:16px;z-index:2147483647;display:flex;align-items:center;" +
  "padding:3px;border-radius:9px;background:rgba(20,20,20,.55);-webkit-backdrop-filter:blur(4px);" +
  "font:600 13px -apple-system,Helvetica,sans-serif;opacity:0;transition:opacity .18s;" +
  "pointer-events:none;user-select:none";
const SC_RATE_STYLE = "padding:3px 9px;color:rgba(255,255,255,.55);font-variant-numeric:tabular-nums;" +
  "transition:color .15s;line-height:1;cursor:pointer";
const SC_CHIPS_STYLE = "display:none;align-items:center;gap:3px;padding-right:2px";
const SC_CHIP_STYLE = "all:unset;cursor:pointer;min-width:15px;padding:3px 7px;border-radius:6px;" +
  "background:rgba(255,255,255,.16);color:rgba(255,255,255,.92);font:inherit;text-align:center;line-height:1";

function rateNow() {
  const v = video();
  return v ? v.playbackRate : 1;
}

function setRate(r) {
  let target = Math.min(2, Math.max(0.5, Math.round(r * 100) / 100));
  if (!Number.isFinite(target)) target = 1;
  const y = yt();
  if (y && typeof y.setPlaybackRate === "function") {
    try { y.setPlaybackRate(target); } catch (e) {}
  }
  const v = video();
  if (!v) return false;
  v.playbackRate = target;
  showSpeed();
  return true;
}

function nudgeRate(d) {
  return setRate(rateNow() + d);
}

function withhold(e) {
  e.preventDefault();
  e.stopImmediatePropagation();
}

function armSpeedHide() {
  clearTimeout(scTimer);
  scTimer = setTimeout(function () {
    sc.style.opacity = "0";
    sc.style.pointerEvents = "none";
  }, 3000);
}

function speedControl() {
  if (sc) return sc;
  sc = document.createElement("div");
  sc.setAttribute("data-orlen-speed", "1");
  sc.style.cssText = SC_STYLE;
  scRate = document.createElement("span");
  scRate.title = "Back to normal speed";
  scRate.style.cssText = SC_RATE_STYLE;
  scRate.addEventListener("click", function (e) {
    withhold(e);
    setRate(1);
  });
  scChips = document.createElement("span");
  scChips.style.cssText = SC_CHIPS_STYLE;
  const chips = [
    ["\u00ab", "Back", function () { seek(-B.seek.short); }],
    ["\u2212", "Slower", function () { nudgeRate(-0.25); }],
    ["+", "Faster", function () { nudgeRate(0.25); }],
    ["\u00bb", "Forward", function () { seek(B.seek.short); }]
  ];
  for (const [text, tip, act] of chips) {
    const chip = document.createElement("button");
    chip.type = "button";
    chip.textContent = text;
    chip.title = tip;
    chip.style.cssText = SC_CHIP_STYLE;
    chip.addEventListener("mouseenter", function () { chip.style.background = "rgba(255,255,255,.30)"; });
    chip.addEventListener("mouseleave", function () { chip.style.background = "rgba(255,255,255,.16)"; });
    chip.addEventListener("click", function (e) {
      withhold(e);
      act();
      showSpeed();
    });
    scChips.appendChild(chip);
  }
  sc.appendChild(scRate);
  sc.appendChild(scChips);
  sc.addEventListener("mouseenter", function () {
    clearTimeout(scTimer);
    reparent(sc);
    sc.style.opacity = "1";
    sc.style.pointerEvents = "auto";
    scChips.style.display = "flex";
    scRate.style.color = "rgba(255,255,255,.95)";
  });
  sc.addEventListener("mouseleave", function () {
    scChips.style.display = "none";
    scRate.style.color = "rgba(255,255,255,.55)";
    armSpeedHide();
  });
  return sc;
}

function showSpeed() {
  const c = speedControl();
  reparent(c);
  scRate.textContent = rateNow().toFixed(2);
  c.style.opacity = "1";
  c.style.pointerEvents = "auto";
  armSpeedHide();
}

// The application's Play menu shows the main video's rate.
listen("ratechange", function (e) {
  const t = e.target;
  if (!t || t.tagName !== "VIDEO") return;
  const r = rateNow();
  if (r !== lastPosted) {
    lastPosted = r;
    post({ action: "rate", value: r });
  }
});
