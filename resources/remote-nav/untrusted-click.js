// A click made inside the page at (ORLEN_X, ORLEN_Y) where the window's place on
// the screen is unknown: the pointer and mouse events a real click sends, at
// the element on top there. Such events are not trusted by the page.
(function () {
  var x = ORLEN_X, y = ORLEN_Y;
  var el = document.elementFromPoint(x, y);
  if (!el) return 'nothing';
  var init = { bubbles: true, cancelable: true, composed: true, view: window, clientX: x, clientY: y,
    button: 0, buttons: 1, detail: 1, pointerId: 1, pointerType: 'mouse', isPrimary: true };
  var P = typeof PointerEvent === 'function' ? PointerEvent : MouseEvent;
  el.dispatchEvent(new P('pointerover', init));
  el.dispatchEvent(new P('pointerenter', Object.assign({}, init, { bubbles: false })));
  el.dispatchEvent(new MouseEvent('mouseover', init));
  el.dispatchEvent(new P('pointerdown', init));
  el.dispatchEvent(new MouseEvent('mousedown', init));
  var up = Object.assign({}, init, { buttons: 0 });
  el.dispatchEvent(new P('pointerup', up));
  el.dispatchEvent(new MouseEvent('mouseup', up));
  el.dispatchEvent(new MouseEvent('click', up));
  return 'clicked';
})()
