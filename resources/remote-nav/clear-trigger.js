// Forgets the menu the remote opened: the next Back no longer closes it.
(function () {
  var marked = document.querySelectorAll('[data-orlen-menu-trigger]');
  for (var i = 0; i < marked.length; i++) marked[i].removeAttribute('data-orlen-menu-trigger');
  return 'ok';
})()
