// Puts the remote's focus ring on the element numbered ORLEN_ID: marks it,
// scrolls it to the middle, gives it the keyboard focus and draws the ring,
// installing once per document the watcher that keeps the ring on its element
// or hides it.
(function () {
  try {
    var id = ORLEN_ID;
    var marked = document.querySelectorAll('[data-orlen-nav-current]');
    for (var i = 0; i < marked.length; i++) marked[i].removeAttribute('data-orlen-nav-current');
    var el = document.querySelector('[data-orlen-nav="' + id + '"]');
    if (!el) return 'none';
    el.setAttribute('data-orlen-nav-current', '1');
    el.scrollIntoView({ block: 'center', inline: 'center' });
    try { el.focus({ preventScroll: true }); } catch (e) {}
    var ring = document.getElementById('__orlenNavRing');
    if (!ring) {
      ring = document.createElement('div');
      ring.id = '__orlenNavRing';
      ring.setAttribute('style', 'position:fixed;z-index:2147483647;pointer-events:none;border-radius:10px;' +
        'box-shadow:0 0 0 4px #fff, 0 0 0 8px rgba(0,0,0,.55), 0 0 22px 8px rgba(255,255,255,.45);' +
        'transition:all .12s ease-out;');
      document.body.appendChild(ring);
    }
    var place = function (r, box) {
      r.style.left = (box.left - 3) + 'px';
      r.style.top = (box.top - 3) + 'px';
      r.style.width = (box.width + 6) + 'px';
      r.style.height = (box.height + 6) + 'px';
    };
    if (!window.__orlenRingWatch) {
      window.__orlenRingWatch = true;
      var sync = function () {
        var r = document.getElementById('__orlenNavRing');
        if (!r || r.style.display === 'none') return;
        var cur = document.querySelector('[data-orlen-nav-current]');
        var b = cur && cur.isConnected ? cur.getBoundingClientRect() : null;
        if (!b || b.width < 2 || b.height < 2 || b.bottom < 0 || b.right < 0 ||
            b.top > window.innerHeight || b.left > window.innerWidth) {
          r.style.display = 'none';
          return;
        }
        place(r, b);
      };
      window.__orlenRingSync = sync;
      var pending = false;
      var ask = function () {
        if (pending) return;
        pending = true;
        requestAnimationFrame(function () { pending = false; sync(); });
      };
      window.addEventListener('scroll', ask, true);
      window.addEventListener('resize', ask);
      setInterval(sync, 400);
      window.__orlenRingAnchor = null;
      window.addEventListener('mousemove', function (ev) {
        var r = document.getElementById('__orlenNavRing');
        if (!r || r.style.display === 'none') return;
        var a = window.__orlenRingAnchor;
        if (!a) {
          window.__orlenRingAnchor = { x: ev.screenX, y: ev.screenY };
          return;
        }
        if (Math.abs(ev.screenX - a.x) + Math.abs(ev.screenY - a.y) > 6) r.style.display = 'none';
      }, true);
    }
    window.__orlenRingAnchor = null;
    ring.style.display = 'block';
    var box = el.getBoundingClientRect();
    place(ring, box);
    return JSON.stringify({ x: box.left + box.width / 2, y: box.top + box.height / 2 });
  } catch (err) {
    return 'none';
  }
})()
