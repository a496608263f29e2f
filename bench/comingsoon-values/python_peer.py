#!/usr/bin/env python3
"""The peer of the Coming Soon snapshot benchmark: Python's json module on the
same document, median of the same number of runs. Dumps writes it as the
snapshot's form asks (sorted keys, compact, UTF-8 as is)."""
import json
import statistics
import sys
import time

RUNS = 15
with open(sys.argv[1], "rb") as f:
    data = f.read()
text = data.decode("utf-8")
loads, dumps = [], []
for _ in range(RUNS):
    start = time.perf_counter()
    doc = json.loads(text)
    loads.append((time.perf_counter() - start) * 1000)
    start = time.perf_counter()
    out = json.dumps(doc, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    dumps.append((time.perf_counter() - start) * 1000)
print(f"python_dumps_ms {statistics.median(dumps):.2f} ms")
print(f"python_loads_ms {statistics.median(loads):.2f} ms")
