// Says in one sentence what a press at the centre of the element marked
// data-orlen-nav="ORLEN_ID" would land on.
(function () {
  try {
    var el = document.querySelector('[data-orlen-nav="ORLEN_ID"]');
    if (!el) return 'the target is no longer on the page';
    var r = el.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return 'the target has no size';
    var x = r.left + r.width / 2, y = r.top + r.height / 2;
    if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return 'the target is off screen';
    var top = document.elementFromPoint(x, y);
    if (!top) return 'nothing is at the press point';
    if (top === el || el.contains(top) || top.contains(el)) return 'the target itself';
    var d = top.tagName.toLowerCase();
    if (top.id) d += '#' + top.id.slice(0, 24);
    var cls = top.getAttribute('class');
    if (typeof cls === 'string' && cls.trim()) d += '.' + cls.trim().split(/\s+/).slice(0, 2).join('.').slice(0, 32);
    var z = 'auto';
    for (var n = top; n && n !== document.body; n = n.parentElement) {
      var s = getComputedStyle(n);
      if (s.position !== 'static' && s.zIndex !== 'auto') { z = s.zIndex; break; }
    }
    return 'COVERED by ' + d + ' (z ' + z + ')';
  } catch (e) {
    return 'the hit test failed: ' + (e && e.message);
  }
})()
