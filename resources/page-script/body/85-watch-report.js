
// The watch report: what plays, under which address and title, once per
// change. Single-page players settle their title after playback starts; the
// 15 s repeat reports the settled one.
let lastWatch = "";

function noteWatching() {
  try {
    const v = video();
    if (!v || v.paused) return;
    const url = String(location.href);
    const title = String(document.title);
    const key = url + "|" + title;
    if (key === lastWatch) return;
    lastWatch = key;
    post({ action: "watching", title: title, url: url });
  } catch (e) {}
}

listen("playing", noteWatching);
setInterval(noteWatching, 15000);
