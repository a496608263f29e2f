;

// At document start only what must be in place before the page runs: whether
// full screen is offered, the page functions and one listener per kind of
// event the script answers (full screen in place is taken over at the frame's
// first press). The body (body(), the files after this one) is set up the
// first time the frame needs it: a media element starts loading or playing, a
// bound key arrives, a relay message of the script comes in, or the
// application calls a page function.
let fsEl = null;
let fsHooks = null;
const probeAnswers = [];
window.__orlenProbeAnswers = probeAnswers;

let bodyReady = false;
// The stand-in of each page function (below), by name.
const stubs = {};
function setUp() {
  if (bodyReady) return;
  bodyReady = true;
  takeFullscreen();
  // What the page did to a page function before the body came stays as the
  // page left it: one it removed stays removed, one it replaced stays its own,
  // as when the body was set up before the page ran.
  const pageOwn = [];
  for (const name of Object.keys(stubs)) {
    if (window[name] !== stubs[name]) {
      pageOwn.push({ name: name, present: Object.prototype.hasOwnProperty.call(window, name), value: window[name] });
    }
  }
  body();
  for (const own of pageOwn) {
    if (own.present) window[own.name] = own.value;
    else delete window[own.name];
  }
}

// The body's listeners run from the listeners below, which the page cannot get
// ahead of; a key handler that returns true ends the key's handling.
const early = { keydown: [], message: [], play: [], pause: [], playing: [], ratechange: [] };
function listen(type, fn) { early[type].push(fn); }
function run(type, e) {
  const list = early[type];
  for (let i = 0; i < list.length; i++) {
    try { if (list[i](e) === true) return; } catch (x) {}
  }
}

function boundKey(k) {
  for (const name of Object.keys(B)) {
    if (Array.isArray(B[name]) && has(B[name], k)) return true;
  }
  return false;
}

window.addEventListener("keydown", function (e) {
  takeFullscreen();
  if (!bodyReady) {
    if (!boundKey(e.key)) return;
    setUp();
  }
  run("keydown", e);
}, true);

const RELAYS = { "orlen-fs-relay-v1": 1, "orlen-probe-relay-v1": 1, "orlen-key-relay-v1": 1 };
window.addEventListener("message", function (e) {
  if (!bodyReady) {
    let tag = null;
    try { tag = e.data && typeof e.data === "object" ? e.data.orlen : null; } catch (x) {}
    if (typeof tag !== "string" || !RELAYS.hasOwnProperty(tag)) return;
    setUp();
  }
  run("message", e);
});

const onMedia = function (e) {
  setUp();
  if (early[e.type]) run(e.type, e);
};
for (const type of ["loadstart", "play", "pause", "playing", "ratechange"]) document.addEventListener(type, onMedia, true);

// Page functions the application calls: each sets the body up, which puts the
// real function in its place, and hands the call on.
const PAGE_FUNCTIONS = ["__orlenKey", "__orlenDo", "__orlenRate", "__orlenSpeedHold", "__orlenSendTo",
  "__orlenSendToState", "__orlenProbe", "__orlenProbeAsk", "__orlenProbeBest", "__orlenQuality", "__orlenAct",
  "__orlenKeyRead"];
if (SAME_SPACE) PAGE_FUNCTIONS.push("__orlenExitFullscreen");
for (const name of PAGE_FUNCTIONS) {
  const stub = function () {
    setUp();
    const f = window[name];
    return typeof f === "function" && f !== stub ? f.apply(this, arguments) : undefined;
  };
  stubs[name] = stub;
  window[name] = stub;
}

// Full screen in place. Whether full screen is offered is answered from the
// start (players read it when they build their controls). The requests and
// the other readings take the engine's own methods over the first time the
// frame could ask for full screen: the engine grants it only while a user's
// press is being handled (keys, pointer and touch presses, all seen here
// before the page's own listeners), and the body's set-up (a media
// element, a relay, a page function) takes them over too. Until then the
// engine's readings are the same as these (nothing held), and frames that
// never ask do not pay for making the element and video prototypes. The
// pinning itself is the body's.
let fsTaken = !SAME_SPACE;
function takeFullscreen() {
  if (fsTaken) return;
  fsTaken = true;
  const EP = Element.prototype;
  const DP = Document.prototype;
  const enter = function (el) {
    setUp();
    if (fsHooks) fsHooks.enter(el);
  };
  const leave = function () {
    setUp();
    if (fsHooks) fsHooks.leave(true);
  };
  EP.requestFullscreen = function () { enter(this); return Promise.resolve(); };
  EP.webkitRequestFullscreen = function () { enter(this); };
  EP.webkitRequestFullScreen = EP.webkitRequestFullscreen;
  DP.exitFullscreen = function () { leave(); return Promise.resolve(); };
  DP.webkitExitFullscreen = function () { leave(); };
  DP.webkitCancelFullScreen = DP.webkitExitFullscreen;
  if (window.HTMLVideoElement) {
    const VP = HTMLVideoElement.prototype;
    VP.webkitEnterFullscreen = function () {
      setUp();
      if (fsHooks) fsHooks.enter(fsHooks.container(this));
    };
    VP.webkitEnterFullScreen = VP.webkitEnterFullscreen;
    VP.webkitExitFullscreen = function () { leave(); };
    VP.webkitExitFullScreen = VP.webkitExitFullscreen;
  }
  const held = function () { return fsEl; };
  const getters = {
    fullscreenElement: held,
    webkitFullscreenElement: held,
    webkitCurrentFullScreenElement: held,
    webkitIsFullScreen: function () { return !!fsEl; }
  };
  for (const name of Object.keys(getters)) {
    try { Object.defineProperty(DP, name, { get: getters[name], configurable: true }); } catch (e) {}
  }
}
if (SAME_SPACE) {
  // Where the engine already offers it (its own rules for this frame), its
  // answer stands: the same, without replacing the document's readings.
  // Elsewhere the readings become the frame's document's own: put on the
  // Document prototype instead, they cost such a frame more
  // (measured: about two points later in the load event of a page whose
  // thirty frames are half of another origin).
  if (!document.fullscreenEnabled || !document.webkitFullscreenEnabled) {
    const always = function () { return true; };
    for (const name of ["fullscreenEnabled", "webkitFullscreenEnabled"]) {
      try { Object.defineProperty(document, name, { get: always, configurable: true }); } catch (e) {}
    }
  }
  // A press with the pointer, a touch or an assistive click (which presses
  // the mouse first); keys are taken above. Clicks from the keyboard follow
  // a key.
  for (const type of ["pointerdown", "mousedown", "touchstart"]) {
    window.addEventListener(type, takeFullscreen, true);
  }
}

function body() {
