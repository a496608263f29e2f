#!/usr/bin/env python3
# The peer: the same 1,440 minutes of 2025-11-02 in America/Los_Angeles turned
# into instants (both occurrences of a repeated time, skipped times left out)
# with Python's zoneinfo; prints its median time per day listed.
import statistics
import sys
import time
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

zone = ZoneInfo("America/Los_Angeles")


def slots():
    out = []
    for m in range(1440):
        seen = []
        for fold in (0, 1):
            local = datetime(2025, 11, 2, m // 60, m % 60, tzinfo=zone, fold=fold)
            utc = local.astimezone(timezone.utc)
            back = utc.astimezone(zone)
            if (back.hour, back.minute, back.day) == (m // 60, m % 60, 2) and utc not in seen:
                seen.append(utc)
        out.extend((u, m) for u in seen)
    out.sort()
    return out


rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 20
times = []
count = 0
for _ in range(rounds):
    start = time.perf_counter()
    count = len(slots())
    times.append((time.perf_counter() - start) * 1000)
print(f"zoneinfo_slots_step1_fallback_median {statistics.median(times):.2f} ms")
print(f"zoneinfo_slots_step1_fallback_count {count} slots")
