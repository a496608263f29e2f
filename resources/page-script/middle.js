;

// The bindings a page may be handed later must carry every list the key
// handling reads and the four skip lengths; anything else is ignored, and the
// accepted value is copied so the caller cannot change it afterwards.
const BINDING_LISTS = ["seekBack", "seekForward", "playPause", "fullscreen", "speedUp", "speedDown",
  "speedUpCmd", "speedDownCmd", "speedUpPlain", "speedDownPlain"];
const SEEK_STEPS = ["short", "medium", "long", "xlong"];

function usableBindings(b) {
  try {
    if (!b || typeof b !== "object" || Array.isArray(b)) return null;
    const out = {};
    for (const name of BINDING_LISTS) {
      const list = b[name];
      if (!Array.isArray(list)) return null;
      const keys = [];
      for (let i = 0; i < list.length; i++) {
        if (typeof list[i] !== "string") return null;
        keys.push(list[i]);
      }
      out[name] = keys;
    }
    const s = b.seek;
    if (!s || typeof s !== "object" || Array.isArray(s)) return null;
    out.seek = {};
    for (const step of SEEK_STEPS) {
      const n = s[step];
      if (typeof n !== "number" || !Number.isFinite(n) || n <= 0) return null;
      out.seek[step] = n;
    }
    return out;
  } catch (e) {
    return null;
  }
}

window.__orlenSetBindings = function (b) {
  const next = usableBindings(b);
  if (next) B = next;
};

// A bound key matches exactly, or ignoring case when both are one character,
// so "d" also answers Shift+d ("D") while "Enter" stays "Enter".
function has(list, k) {
  if (!list || typeof k !== "string") return false;
  for (let i = 0; i < list.length; i++) {
    const x = list[i];
    if (x === k) return true;
    if (typeof x === "string" && x.length === 1 && k.length === 1 && x.toLowerCase() === k.toLowerCase()) return true;
  }
  return false;
}

// Chord modifiers as the page sees them: Command is Ctrl, Option is Alt,
// Control is Super (metaKey on events the application makes), Shift is Shift.
// This engine never sets metaKey on a typed key, so a held Super is known from
// its own key events.
const MODIFIER_KEYS = { command: "ctrlKey", option: "altKey", control: "metaKey", shift: "shiftKey" };
const SUPER_KEYS = { Super: 1, OS: 1, Meta: 1, Hyper: 1 };
let superHeld = false;
window.addEventListener("keydown", function (e) { if (SUPER_KEYS[e.key]) superHeld = true; }, true);
window.addEventListener("keyup", function (e) { if (SUPER_KEYS[e.key]) superHeld = false; }, true);
window.addEventListener("blur", function () { superHeld = false; });

function modifiers(e) {
  return {
    m: !!(e && e[MODIFIER_KEYS.command]),
    o: !!(e && e[MODIFIER_KEYS.option]),
    c: !!(e && (e[MODIFIER_KEYS.control] || (e.isTrusted && superHeld))),
    s: !!(e && e[MODIFIER_KEYS.shift])
  };
}

const SAME_SPACE = 