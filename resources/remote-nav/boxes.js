// Measures the element numbered ORLEN_ID (else the ringed one) for a press:
// its box, the card around it, a visible control on the card when the element
// itself has no size, and, with ORLEN_HIT_TEST, what the page has on top at
// the two centres.
(function () {
  try {
    var id = ORLEN_ID, withHit = ORLEN_HIT_TEST;
    var el = document.querySelector('[data-orlen-nav="' + id + '"]') ||
      document.querySelector('[data-orlen-nav-current]');
    if (!el) return 'none';
    var vw = window.innerWidth, vh = window.innerHeight;
    var clean = function (s) { return (s || '').replace(/\s+/g, ' ').trim(); };
    var rect = function (b) { return { x: b.left, y: b.top, w: b.width, h: b.height }; };
    var describe = function (n) {
      var tag = n.tagName ? n.tagName.toLowerCase() : '?';
      var label = n.getAttribute && (n.getAttribute('aria-label') || n.getAttribute('title'));
      if (!label) label = clean(n.textContent).slice(0, 40);
      return label ? tag + ' "' + label + '"' : tag;
    };
    var t = el.getBoundingClientRect();
    var card = null;
    var n = el.parentElement;
    for (var i = 0; i < 6 && n; i++, n = n.parentElement) {
      var b = n.getBoundingClientRect();
      if (b.width >= 8 && b.height >= 8) { card = n; break; }
    }
    var hasSize = t.width >= 2 && t.height >= 2;
    var alt = null, altname = '';
    if (!hasSize && card) {
      var cands = card.querySelectorAll('*');
      for (var j = 0; j < cands.length; j++) {
        var c = cands[j];
        var cls = typeof c.className === 'string' ? c.className : '';
        var ok = c.tagName === 'BUTTON' || (c.getAttribute('role') || '') === 'button' ||
          (c.tagName === 'A' && c.hasAttribute('href')) || cls.indexOf('call-to-action') >= 0 ||
          cls.indexOf('cta') >= 0 || (c.getAttribute('data-t') || '').indexOf('play') >= 0;
        if (!ok) continue;
        var cb = c.getBoundingClientRect();
        if (cb.width < 8 || cb.height < 8) continue;
        if (!(cb.bottom > 0 && cb.right > 0 && cb.top < vh && cb.left < vw)) continue;
        alt = rect(cb);
        altname = describe(c);
        break;
      }
    }
    var probe = function (x, y) {
      var found = document.elementFromPoint(x, y);
      if (!found) return ['nothing', ''];
      if (found === el) return ['target', ''];
      if (el.contains(found)) return ['inside', describe(found)];
      if (found.contains(el)) return ['around', describe(found)];
      return ['other', describe(found)];
    };
    var hit = '', what = '', ahit = '', awhat = '';
    if (withHit) {
      if (card) {
        var cr = card.getBoundingClientRect();
        var ap = probe(cr.left + cr.width / 2, cr.top + cr.height / 2);
        ahit = ap[0]; awhat = ap[1];
      }
      if (!hasSize) {
        hit = 'noSize';
      } else {
        var tp = probe(t.left + t.width / 2, t.top + t.height / 2);
        hit = tp[0]; what = tp[1];
      }
      window.__orlenRingAnchor = null;
      if (typeof window.__orlenRingSync === 'function') window.__orlenRingSync();
    }
    return JSON.stringify({
      t: rect(t), a: card ? rect(card.getBoundingClientRect()) : null, alt: alt, altname: altname,
      vw: vw, vh: vh, hit: hit, what: what, ahit: ahit, awhat: awhat,
      label: clean(el.getAttribute('aria-label') || el.textContent).slice(0, 80),
      navid: el.getAttribute('data-orlen-nav'),
      markers: document.querySelectorAll('[data-orlen-nav-current]').length
    });
  } catch (err) {
    return 'none';
  }
})()
