// Finds the menu button of the ringed element (on it or next to it, within
// five ancestors), marks it as the menu the remote opened and answers its
// centre and label.
(function () {
  try {
    var cur = document.querySelector('[data-orlen-nav-current]');
    if (!cur) return 'nothing selected';
    var words = ['menu for', 'more options', 'options for', 'more actions', 'open menu'];
    var labelOf = function (c) { return (c.getAttribute('aria-label') || c.textContent || '').trim(); };
    var isMenu = function (c) {
      var l = labelOf(c).toLowerCase();
      for (var i = 0; i < words.length; i++) if (l.indexOf(words[i]) === 0) return true;
      return (c.getAttribute('aria-haspopup') || '').toLowerCase() === 'menu';
    };
    var n = cur;
    for (var depth = 0; depth < 6 && n; depth++, n = n.parentElement) {
      var cands = Array.prototype.slice.call(n.querySelectorAll('button,[role="button"],a[href]'));
      if (n !== cur) cands.unshift(n);
      for (var j = 0; j < cands.length; j++) {
        var c = cands[j];
        if (!isMenu(c)) continue;
        var b = c.getBoundingClientRect();
        if (b.width < 4 || b.height < 4) continue;
        var marked = document.querySelectorAll('[data-orlen-menu-trigger]');
        for (var k = 0; k < marked.length; k++) marked[k].removeAttribute('data-orlen-menu-trigger');
        c.setAttribute('data-orlen-menu-trigger', String(Date.now()));
        return JSON.stringify({ x: b.left + b.width / 2, y: b.top + b.height / 2, label: labelOf(c).slice(0, 40) });
      }
    }
    return 'none';
  } catch (err) {
    return 'none';
  }
})()
