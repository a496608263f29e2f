// One sentence about every video element, open shadow roots included (six
// levels deep at most), and the custom elements that may hide a closed root.
(function () {
  try {
    var videos = [], closed = 0;
    var walk = function (root, depth) {
      if (depth > 6) return;
      var all = root.querySelectorAll('*');
      for (var i = 0; i < all.length; i++) {
        var el = all[i];
        if (el.tagName === 'VIDEO') videos.push(el);
        if (el.shadowRoot) walk(el.shadowRoot, depth + 1);
        else if (el.openOrClosedShadowRoot === undefined && typeof el.attachShadow === 'function' &&
                 el.children.length === 0 && el.tagName.indexOf('-') > 0) closed++;
      }
    };
    walk(document, 0);
    if (!videos.length)
      return 'no video element anywhere on the page' + (closed ?
        ' (' + closed + ' custom element(s) may hold a CLOSED shadow root we cannot look inside)' : '');
    var rows = videos.map(function (v, i) {
      var r = v.getBoundingClientRect();
      var src = (v.currentSrc || v.getAttribute('src') || '').slice(0, 18);
      var keys = v.mediaKeys ? 'YES' : (v.webkitKeys ? 'webkit' : 'no');
      return '#' + i + ' ' + Math.round(r.width) + 'x' + Math.round(r.height) + ' src=' + src + ' t=' +
        v.currentTime.toFixed(1) + ' KEYS=' + keys + (v.paused ? ' paused' : ' playing') +
        (v.muted ? ' muted' : ' audible') + ' ready=' + v.readyState;
    });
    return videos.length + ' video element(s)' + (closed ? ', plus ' + closed + ' possible closed shadow root(s)' : '') +
      ': ' + rows.join('  |  ');
  } catch (e) {
    return 'the video census failed: ' + (e && e.message);
  }
})()
