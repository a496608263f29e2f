// Lists what a D-pad can stop on in this page: every focusable element with
// its box, label, kind and row, numbered into "data-orlen-nav", the ring's
// element, the painted videos and the viewport width.
(function () {
  try {
    var vw = window.innerWidth, vh = window.innerHeight;
    var sel = 'a[href],button,[role="button"],[role="link"],[role="menuitem"],[role="option"],' +
      '[tabindex]:not([tabindex="-1"]),input,select,textarea,[onclick],[data-uia*="profile"],' +
      'li[class*="profile"],[class*="card"],[class*="tile"]';
    var clean = function (s) { return (s || '').replace(/\s+/g, ' ').trim(); };
    var lower = function (s) { return (s || '').toLowerCase(); };
    var isLink = function (e) { return e.tagName === 'A'; };
    var isButton = function (e) { return e.tagName === 'BUTTON'; };
    var pressable = function (e) {
      var t = e.tagName;
      if (t === 'A' && e.hasAttribute('href')) return true;
      if (t === 'BUTTON' || t === 'INPUT' || t === 'SELECT' || t === 'TEXTAREA' || t === 'SUMMARY') return true;
      var r = lower(e.getAttribute('role'));
      if (r === 'button' || r === 'link' || r === 'menuitem' || r === 'option' || r === 'tab') return true;
      return e.hasAttribute('onclick');
    };
    var startsWithAny = function (s, list) {
      for (var i = 0; i < list.length; i++) if (s.indexOf(list[i]) === 0) return true;
      return false;
    };
    var menuWords = ['menu for', 'more options', 'options for', 'more actions', 'open menu'];
    var chromeWord = /^(close|search|home|accessibility|privacy|terms|help|sign out|settings|account|skip to|back to top)\b/i;
    var chromeText = ['sign out', 'log out', 'manage profile', 'transfer profile', 'edit profile', 'delete profile'];
    var cardWords = ['card', 'tile', 'poster', 'artwork', 'thumbnail', 'boxart', 'rail-item', 'title-item', 'profile'];
    var tileOf = function (p) {
      for (var n = p; n; n = n.parentElement) {
        var role = lower(n.getAttribute && n.getAttribute('role'));
        var ti = n.getAttribute && n.getAttribute('tabindex');
        if (n.tagName === 'BUTTON' || role === 'button' || role === 'link' ||
            (ti !== null && ti !== undefined && ti !== '-1') || (n.hasAttribute && n.hasAttribute('onclick'))) return n;
      }
      return null;
    };
    var holdsSeveralTitles = function (e) {
      if (isLink(e)) return false;
      var pics = e.querySelectorAll('img,picture,[style*="background-image"]');
      var hrefs = {}, tiles = [], count = 0;
      for (var i = 0; i < pics.length && count < 2; i++) {
        var p = pics[i];
        var link = p.closest('a[href]');
        if (link && link !== e && e.contains(link)) {
          var h = link.getAttribute('href');
          if (!hrefs[h]) { hrefs[h] = true; count++; }
          continue;
        }
        var r = p.getBoundingClientRect();
        if (r.width < 40 || r.height < 40) continue;
        var tile = tileOf(p);
        if (tile && tile !== e && e.contains(tile) && tiles.indexOf(tile) < 0) { tiles.push(tile); count++; }
      }
      return count >= 2;
    };
    var kindOf = function (e, label, act, r) {
      var l = lower(label);
      var pop = lower(e.getAttribute('aria-haspopup'));
      if (startsWithAny(l, menuWords) || pop === 'menu' || pop === 'true') return 'menu';
      if (e.getAttribute('target') === '_blank' || chromeWord.test(label)) return 'chrome';
      if (!isLink(e) && !isButton(e)) {
        var all = lower(e.textContent);
        for (var i = 0; i < chromeText.length; i++) if (all.indexOf(chromeText[i]) >= 0) return 'chrome';
      }
      if (holdsSeveralTitles(e)) return 'other';
      var inChrome = !!e.closest('header,nav,footer,[role="navigation"],[role="banner"],[role="contentinfo"]');
      var big = r.width * r.height >= 14000 && r.width >= 110 && r.height >= 70;
      var pic = !!e.querySelector('img,picture,video,[style*="background-image"]');
      if (inChrome) return (act || pic) && big ? 'content' : 'chrome';
      var cls = typeof e.className === 'string' ? e.className : '';
      var names = lower(cls + ' ' + (e.getAttribute('data-testid') || ''));
      if (act || pic) for (var j = 0; j < cardWords.length; j++) if (names.indexOf(cardWords[j]) >= 0) return 'content';
      if (pic && big) return 'content';
      if (act && big) return 'content';
      return 'other';
    };
    var rowOf = function (e) {
      var n = e;
      for (var i = 0; i < 6 && n; i++, n = n.parentElement) {
        var al = n.getAttribute && n.getAttribute('aria-label');
        if (al && al.length >= 2 && al.length <= 59) return clean(al);
        var hd = n.querySelector && n.querySelector('h1,h2,h3,[role="heading"]');
        if (hd) {
          var t = clean(hd.textContent);
          if (t && t.length < 60) return t;
        }
      }
      return '';
    };
    var labelOf = function (e) {
      var named = e.getAttribute('aria-label');
      if (!named && !isLink(e) && !isButton(e)) {
        var h = e.querySelector('h1,h2,h3,h4') || e.querySelector('[class*="title"]');
        if (h) named = h.getAttribute('aria-label') || h.textContent;
      }
      var label = clean(named || e.textContent).slice(0, 40);
      if (!label) {
        var img = e.querySelector('img[alt]');
        label = clean(e.getAttribute('title') || (img ? img.getAttribute('alt') : '')).slice(0, 40);
      }
      return label;
    };
    var targets = [], boxes = [], cards = [];
    var cands = document.querySelectorAll(sel);
    for (var i = 0; i < cands.length && targets.length < 300; i++) {
      var e = cands[i];
      var r = e.getBoundingClientRect();
      if (r.width < 12 || r.height < 12) continue;
      if (r.bottom <= 0 || r.right <= 0 || r.top >= 2 * vh || r.left >= vw) continue;
      var cs = getComputedStyle(e);
      var op = parseFloat(cs.opacity);
      if (cs.visibility === 'hidden' || cs.display === 'none' || (!isNaN(op) && op < 0.05)) continue;
      var dup = false;
      for (var b = 0; b < boxes.length && !dup; b++) {
        var o = boxes[b];
        dup = Math.abs(o.left - r.left) < 8 && Math.abs(o.top - r.top) < 8 &&
          Math.abs(o.width - r.width) < 8 && Math.abs(o.height - r.height) < 8;
      }
      if (dup) continue;
      var inCard = false;
      for (var c = 0; c < cards.length && !inCard; c++) inCard = cards[c] !== e && cards[c].contains(e);
      if (inCard) continue;
      boxes.push(r);
      var label = labelOf(e);
      var id = targets.length;
      e.setAttribute('data-orlen-nav', String(id));
      var act = pressable(e);
      var kind = kindOf(e, label, act, r);
      if (kind === 'content') cards.push(e);
      targets.push({ id: id, x: r.left, y: r.top, w: r.width, h: r.height, label: label, kind: kind, act: act,
        row: kind === 'content' ? rowOf(e) : '' });
    }
    var current = -1;
    var cur = document.querySelector('[data-orlen-nav-current]');
    if (cur) {
      var n = parseInt(cur.getAttribute('data-orlen-nav'), 10);
      if (!isNaN(n)) current = n;
    }
    var fsEl = document.fullscreenElement || document.webkitFullscreenElement || null;
    var videos = [];
    var vids = document.querySelectorAll('video');
    for (var v = 0; v < vids.length; v++) {
      var el = vids[v];
      var vs = getComputedStyle(el);
      if (vs.visibility === 'hidden' || vs.display === 'none') continue;
      var vr = el.getBoundingClientRect();
      var cw = Math.max(0, Math.min(vr.right, vw) - Math.max(vr.left, 0));
      var ch = Math.max(0, Math.min(vr.bottom, vh) - Math.max(vr.top, 0));
      videos.push({ x: vr.left, y: vr.top, w: vr.width, h: vr.height, share: (cw * ch) / Math.max(1, vw * vh),
        fs: !!(fsEl && (fsEl === el || fsEl.contains(el))), paused: el.paused, ended: el.ended,
        ready: el.readyState, muted: el.muted || el.volume === 0 });
    }
    return JSON.stringify({ targets: targets, current: current, videos: videos, vw: vw });
  } catch (err) {
    return JSON.stringify({ targets: [], current: -1, videos: [] });
  }
})()
