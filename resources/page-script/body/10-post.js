// Messages to the application. Strings are bounded and carry no control
// characters; a page that removed or replaced the handler never sees an error.
const POST_LIMITS = { title: 512, url: 4096, ring: 8192, text: 512, host: 256 };

function post(m) {
  try {
    const out = {};
    for (const k of Object.keys(m)) {
      let v = m[k];
      if (typeof v === "string") {
        v = v.replace(/[\u0000-\u001f\u007f]/g, "");
        const cap = POST_LIMITS[k];
        if (cap !== undefined && v.length > cap) v = v.slice(0, cap);
      }
      out[k] = v;
    }
    window.webkit.messageHandlers.orlen.postMessage(out);
  } catch (e) {}
}
