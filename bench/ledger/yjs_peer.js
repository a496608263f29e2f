// The ledger benchmark's Yjs peer: the same operations (FOLDER/ops-<size>.jsonl,
// one JSON object a line, in the order made) loaded into Yjs documents, one
// actor per device, one transaction per op, each op stored as a plain value in
// the map "ops" under its id. A is ops[0, N); B shares A's first half and then
// went apart (ops[0, N/2) and ops[N, 1.5 N)). A Yjs actor cannot write two
// diverging histories, so after the shared half each copy's devices write as
// actors of their own (two per device). Prints, as the ledger benchmark does,
// the median of five runs after a warm-up (three at a million), in CPU time:
//   peer_yjs_save_<size>_ops: encoding A as one update;
//   peer_yjs_load_<size>_ops: a fresh document applying that update;
//   peer_yjs_merge_half_overlap_<size>_ops: A (loaded before timing) applying B's update;
//   peer_yjs_materialize_<size>_ops: A's map as plain objects (toJSON).
// usage: node yjs_peer.js FOLDER SIZE-NAME OPS
'use strict';
const fs = require('fs');
const Y = require('yjs');

const [folder, size, countText] = process.argv.slice(2);
const n = Number(countText);
const runs = n >= 1000000 ? 3 : 5;

function median(work, prepare) {
  const times = [];
  for (let i = 0; i < runs + 1; ++i) {
    const state = prepare ? prepare() : undefined;
    // CPU time of the process (every thread, the collector's too), as the ledger's figures are.
    const start = process.cpuUsage();
    work(state);
    const used = process.cpuUsage(start);
    const ms = (used.user + used.system) / 1000;
    if (i > 0) times.push(ms);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

function print(figure, value) {
  console.log(`peer_yjs_${figure}_${size}_ops ${value.toFixed(1)} ms`);
}

// Reads the op lines one at a time (the file of a million ops is larger than
// one JavaScript string may be).
function readOps(path) {
  const ops = [];
  const fd = fs.openSync(path, 'r');
  const chunk = Buffer.alloc(1 << 24);
  let rest = '';
  for (;;) {
    const got = fs.readSync(fd, chunk, 0, chunk.length, null);
    if (got === 0) break;
    const text = rest + chunk.toString('utf8', 0, got);
    const lines = text.split('\n');
    rest = lines.pop();
    for (const line of lines) if (line) ops.push(JSON.parse(line));
  }
  fs.closeSync(fd);
  if (rest) ops.push(JSON.parse(rest));
  return ops;
}

// One document of the given [op, client] pairs, one Yjs client per actor.
function build(pairs) {
  const docs = new Map();
  for (const [op, client] of pairs) {
    let doc = docs.get(client);
    if (!doc) {
      doc = new Y.Doc();
      doc.clientID = client;
      docs.set(client, doc);
    }
    const map = doc.getMap('ops');
    doc.transact(() => map.set(op.id, op));
  }
  const all = new Y.Doc();
  for (const doc of docs.values()) Y.applyUpdate(all, Y.encodeStateAsUpdate(doc));
  return all;
}

const ops = readOps(`${folder}/ops-${size}.jsonl`);
if (ops.length < n + Math.floor(n / 2)) throw new Error(`expected ${n + Math.floor(n / 2)} ops, found ${ops.length}`);
const deviceIDs = new Map();
const device = (op) => {
  if (!deviceIDs.has(op.dev)) deviceIDs.set(op.dev, deviceIDs.size + 1);
  return deviceIDs.get(op.dev);
};
const half = Math.floor(n / 2);
const shared = ops.slice(0, half).map((op) => [op, device(op)]);
const docA = build(shared.concat(ops.slice(half, n).map((op) => [op, 100 + device(op)])));
const docB = build(shared.concat(ops.slice(n, n + (n - half)).map((op) => [op, 200 + device(op)])));
ops.length = 0;
if (docA.getMap('ops').size !== n) throw new Error('document A does not hold every op');

let saved;
print('save', median(() => { saved = Y.encodeStateAsUpdate(docA); }));
print('load', median(() => { Y.applyUpdate(new Y.Doc(), saved); }));
const updateB = Y.encodeStateAsUpdate(docB);
let merged;
print('merge_half_overlap', median((doc) => { Y.applyUpdate(doc, updateB); merged = doc; }, () => {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, saved);
  return doc;
}));
if (merged.getMap('ops').size !== n + (n - half)) throw new Error('the merge lost ops');
print('materialize', median(() => docA.getMap('ops').toJSON()));
