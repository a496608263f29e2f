"""Independent model of the ledger's canonical bytes, built on Python's json.

For every doc-*.json in the folder given, writes doc-*.expected: the document
as Python reads it (absent optionals dropped, unknown keys dropped, preference
numbers as floats), its operations stably sorted by time, NFC device id,
counter and NFC id, dumped with sort_keys=True, separators=(",", ":") and
ensure_ascii=False. For every state-*.json it writes state-*.expected: the
same dump of the state as read, which canonical bytes must equal.
"""
import json
import os
import sys
import unicodedata

OP_KEYS = {"id", "dev", "at", "op", "show", "channel", "s", "e", "url", "seconds",
           "day", "order", "hidden", "key", "value", "seed"}
SEED_KEYS = {"name", "channelID", "posterPath", "addedHow"}
INT64_MAX = 2**63 - 1


def counter(op_id):
    dash = op_id.rfind("-")
    if dash < 0:
        return 0
    tail = op_id[dash + 1:]
    if tail.startswith("+"):
        tail = tail[1:]
    if not tail or any(c not in "0123456789" for c in tail):
        return 0
    value = int(tail)
    return value if value <= INT64_MAX else 0


def nfc(text):
    return unicodedata.normalize("NFC", text)


def model_op(raw):
    op = {k: v for k, v in raw.items() if k in OP_KEYS and v is not None}
    if "value" in op and type(op["value"]) in (int, float):
        op["value"] = float(op["value"])
    if "seed" in op:
        op["seed"] = {k: v for k, v in op["seed"].items() if k in SEED_KEYS and v is not None}
    return op


def dump(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def main(folder):
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.startswith("doc-") and name.endswith(".json"):
            with open(path, "rb") as f:
                raw = json.loads(f.read().decode("utf-8"))
            ops = [model_op(o) for o in raw["ops"]]
            ops.sort(key=lambda o: (o["at"], nfc(o["dev"]), counter(o["id"]), nfc(o["id"])))
            doc = {"format": raw["format"], "ops": ops, "clock": raw["clock"],
                   "compactedThrough": raw["compactedThrough"]}
            out = dump(doc)
        elif name.startswith("state-") and name.endswith(".json"):
            with open(path, "rb") as f:
                out = dump(json.loads(f.read().decode("utf-8")))
        else:
            continue
        with open(path[:-len(".json")] + ".expected", "wb") as f:
            f.write(out)


if __name__ == "__main__":
    main(sys.argv[1])
