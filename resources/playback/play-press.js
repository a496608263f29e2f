// Finds the page's Play control and answers "rect <x> <y> <why>" with the
// centre of its box in viewport CSS pixels, else "none buttons=<labels>".
// Changes nothing on the page beyond scrolling.
(function () {
  var visible = function (r) { return r.width > 4 && r.height > 4 && r.bottom > 0 && r.right > 0; };
  var hit = function (el, why) {
    el.scrollIntoView({ block: 'center' });
    var r = el.getBoundingClientRect();
    return visible(r) ? 'rect ' + (r.left + r.width / 2) + ' ' + (r.top + r.height / 2) + ' ' + why : null;
  };
  var selectors = [
    '[aria-label^="Play"]', '[aria-label*="Play"]', '[aria-label*="Watch now"]', '[aria-label*="Resume"]',
    '[data-testid*="play"]', '[data-testid*="watch"]', 'a[href*="/watch/playback/vod/"]', 'a[href*="autoplay=1"]',
    'button[class*="play"]', '.play-button', '[data-automation-id*="play"]'
  ];
  for (var i = 0; i < selectors.length; i++) {
    try {
      var found = document.querySelectorAll(selectors[i]);
      for (var j = 0; j < found.length; j++) {
        var answer = hit(found[j], selectors[i]);
        if (answer) return answer;
      }
    } catch (e) { /* a selector the engine rejects, or a throwing page: the next one */ }
  }
  var squeeze = function (t) { return (t || '').trim().replace(/\s+/g, ' '); };
  var controls = document.querySelectorAll('button,[role=button],a[href]');
  var words = /^(play|resume|watch now|continue watching|start watching)\b/i;
  for (var k = 0; k < controls.length; k++) {
    var el = controls[k];
    var text = squeeze((el.getAttribute('aria-label') || '') + ' ' + (el.textContent || ''));
    if (!words.test(text)) continue;
    var answer = hit(el, 'text "' + text.slice(0, 30) + '"');
    if (answer) return answer;
  }
  var labels = [];
  for (var m = 0; m < controls.length && labels.length < 16; m++) {
    if (!visible(controls[m].getBoundingClientRect())) continue;
    var label = squeeze(controls[m].getAttribute('aria-label') || controls[m].textContent).slice(0, 30);
    if (label) labels.push(label);
  }
  return 'none buttons=' + JSON.stringify(labels);
})()
