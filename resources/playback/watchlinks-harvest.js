// The body of an async function: the page's links (at most 400, each address
// once, in document order) with the marks that say a title is part way
// through, and how many clickable elements the page has, as JSON text.
try {
  const resumeWords = /continue|resume|keep ?watching|jump ?back|my ?list/i;
  const labelOf = (el) =>
    (el.getAttribute('aria-label') || el.getAttribute('data-testid') || '') + ' ' + (el.id || '');
  const resumable = (a) => {
    let el = a;
    for (let hops = 0; el && hops < 6; hops++, el = el.parentElement) {
      if (resumeWords.test(labelOf(el))) return true;
    }
    return !!a.querySelector('progress,[role="progressbar"],[class*="progress"]');
  };
  const links = [];
  const taken = new Set();
  for (const a of document.querySelectorAll('a[href]')) {
    if (links.length >= 400) break;
    const url = a.href || a.getAttribute('href') || '';
    if (!url || !url.startsWith('http') || taken.has(url)) continue;
    taken.add(url);
    const text = (a.getAttribute('aria-label') || a.textContent || '').trim().replace(/\s+/g, ' ').slice(0, 80);
    links.push({ url, text, resumable: resumable(a) });
  }
  const clickable = document.querySelectorAll(
    'button,[role="button"],[role="link"],[tabindex]:not([tabindex="-1"])').length;
  return JSON.stringify({ url: location.href, links, clickable });
} catch (e) {
  return JSON.stringify({ links: [], error: (e && e.message) || String(e) });
}
