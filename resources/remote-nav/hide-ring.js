// Hides the remote's focus ring and takes the ring mark off its element.
(function () {
  var ring = document.getElementById('__orlenNavRing');
  if (ring) ring.style.display = 'none';
  var cur = document.querySelector('[data-orlen-nav-current]');
  if (cur) cur.removeAttribute('data-orlen-nav-current');
  return 'hidden';
})()
