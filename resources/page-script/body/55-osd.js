
// The on-screen display: a short centre text over the video.
let osd = null;
let osdTimer = 0;
const OSD_STYLE = "position:fixed;left:50%;top:12%;transform:translateX(-50%);z-index:2147483647;" +
  "padding:10px 18px;border-radius:12px;background:rgba(0,0,0,.72);color:#fff;" +
  "font:600 22px -apple-system,Helvetica,sans-serif;letter-spacing:.02em;pointer-events:none;" +
  "transition:opacity .25s;opacity:0";

function show(text) {
  try {
    if (!osd) {
      osd = document.createElement("div");
      osd.setAttribute("data-orlen-osd", "1");
      osd.style.cssText = OSD_STYLE;
    }
    reparent(osd);
    osd.textContent = text;
    osd.style.opacity = "1";
    clearTimeout(osdTimer);
    osdTimer = setTimeout(function () { osd.style.opacity = "0"; }, 800);
  } catch (e) {}
  post({ action: "osd", text: text });
}
