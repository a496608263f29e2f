// Records the address of every request the page makes (fetch and
// XMLHttpRequest) in window.__orlenNet; the request always goes ahead.
(() => {
  window.__orlenNet = [];
  const note = (address) => {
    try { window.__orlenNet.push(String(address)); } catch (e) {}
  };
  const originalFetch = window.fetch;
  window.fetch = function (input, init) {
    try {
      note(typeof input === 'string' ? input : (input && input.url) || '');
    } catch (e) {}
    return originalFetch.apply(this, arguments);
  };
  const originalOpen = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, address) {
    try { note(address); } catch (e) {}
    return originalOpen.apply(this, arguments);
  };
})();
