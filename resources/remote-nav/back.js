// Closes the first thing open on the page: the menu the remote opened, a
// dialog or menu of the page, full screen; "none" when nothing was open.
(function () {
  try {
    var escape = function (target) {
      target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', keyCode: 27, which: 27,
        bubbles: true, cancelable: true }));
    };
    var trigger = document.querySelector('[data-orlen-menu-trigger]');
    if (trigger) {
      trigger.removeAttribute('data-orlen-menu-trigger');
      var focused = document.activeElement && document.activeElement !== document.body ? document.activeElement
        : document.body;
      escape(focused);
      escape(document);
      if (trigger.getAttribute('aria-expanded') === 'true') trigger.click();
      return 'closed the menu';
    }
    var open = Array.prototype.slice.call(
      document.querySelectorAll('[role="dialog"],[role="menu"],[aria-modal="true"],dialog[open]'))
      .filter(function (d) {
        var b = d.getBoundingClientRect();
        var s = getComputedStyle(d);
        return b.width > 40 && b.height > 40 && s.display !== 'none' && s.visibility !== 'hidden';
      });
    if (open.length) {
      var dlg = open[open.length - 1];
      var inner = dlg.querySelectorAll('*');
      var closer = null;
      for (var i = 0; i < inner.length && !closer; i++) {
        var c = inner[i];
        var al = (c.getAttribute('aria-label') || '').toLowerCase();
        var cls = typeof c.className === 'string' ? c.className.toLowerCase() : '';
        if (al.indexOf('close') === 0 || al.indexOf('dismiss') === 0 ||
            (c.tagName === 'BUTTON' && cls.indexOf('close') >= 0)) closer = c;
      }
      if (closer) closer.click();
      else document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', keyCode: 27, bubbles: true }));
      return 'closed';
    }
    if (document.fullscreenElement || document.webkitFullscreenElement) {
      if (document.exitFullscreen) document.exitFullscreen();
      else if (document.webkitExitFullscreen) document.webkitExitFullscreen();
      return 'left full screen';
    }
    return 'none';
  } catch (err) {
    return 'none';
  }
})()
