// A pointer brought over (ORLEN_X, ORLEN_Y) inside the page where the window's
// place on the screen is unknown: pointermove and mouseover at the element on
// top there (no :hover style follows from these).
(function () {
  var x = ORLEN_X, y = ORLEN_Y;
  var el = document.elementFromPoint(x, y);
  if (!el) return 'nothing';
  var init = { bubbles: true, cancelable: true, composed: true, view: window, clientX: x, clientY: y,
    pointerId: 1, pointerType: 'mouse', isPrimary: true };
  var P = typeof PointerEvent === 'function' ? PointerEvent : MouseEvent;
  el.dispatchEvent(new P('pointermove', init));
  el.dispatchEvent(new MouseEvent('mouseover', init));
  return 'hovered';
})()
