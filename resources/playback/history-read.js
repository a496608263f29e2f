// The body of an async function: what one page of viewing activity offers
// for joining its rows to the times a title was watched, as JSON text.
try {
  const seen = (window.__orlenNet || []).filter((a) => a && !String(a).startsWith('data:'));
  const activityish = [...new Set(seen.filter((a) => /activity|viewed|history/i.test(a)))];
  const visible = (el) => (el ? (el.innerText || el.textContent || '').trim() : null);
  const profileEl = document.querySelector('h1, .profile-name, [data-uia*="profile"]');
  const rows = [...document.querySelectorAll('li.retableRow, .retableRow')];
  const first = (row, selector) => {
    const el = row.querySelector(selector);
    return el ? visible(el) : null;
  };
  return JSON.stringify({
    url: location.href,
    requestCount: seen.length,
    activityish,
    profile: profileEl ? visible(profileEl) : null,
    domRowCount: rows.length,
    rows: rows.slice(0, 4).map((row) => {
      const rowAttrs = {};
      for (const a of row.attributes) rowAttrs[a.name] = a.value;
      return {
        rowAttrs,
        dateText: first(row, '.date, [class*="date"]'),
        titleText: first(row, '.title, [class*="title"]'),
        links: [...row.querySelectorAll('a')].map((a) => a.getAttribute('href')).filter((h) => h),
        timeish: [...row.querySelectorAll('time, [datetime], [data-ts], [data-date]')].map(
          (el) => el.getAttribute('datetime') || el.getAttribute('data-ts') || el.getAttribute('data-date')),
        text: (row.innerText || row.textContent || '').replace(/\s+/g, ' ').trim().slice(0, 140),
      };
    }),
  });
} catch (e) {
  return 'ERROR: ' + ((e && e.message) || String(e));
}
