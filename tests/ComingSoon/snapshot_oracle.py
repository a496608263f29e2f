#!/usr/bin/env python3
"""The Coming Soon snapshot's canonical bytes, made independently of the C++
writer with Python's json module: for each input file, the document is read,
null members and keys the form does not name are dropped, whole-second dates
become integers, and the result is dumped with sorted keys, compact
separators, UTF-8 left as is, and every "/" written "\\/". Each result is
written to the file's name plus ".oracle"."""
import json
import sys

SNAPSHOT = {"arrivals", "arrivalsFetchedAt", "generatedAt", "shows", "v"}
SHOW = {"channelID", "channelName", "episodes", "imdbID", "isAnime", "name", "posterPath", "scheduleNote", "tmdbID"}
AIRING = {"airDate", "airstamp", "country", "hasTime", "kind", "name", "number", "outlet", "season"}
ARRIVAL = {"access", "addonName", "channelID", "imdbID", "kind", "link", "posterURL", "serviceID", "serviceName",
           "showID", "timestamp", "title", "tmdbMovieID", "year"}
DATES = {"generatedAt", "arrivalsFetchedAt"}


def kept(obj, names):
    return {k: v for k, v in obj.items() if k in names and v is not None}


def date(value):
    if isinstance(value, float) and value.is_integer():
        return int(value)
    return value


def canonical(doc):
    out = kept(doc, SNAPSHOT)
    for k in DATES & out.keys():
        out[k] = date(out[k])
    out["arrivals"] = [kept(a, ARRIVAL) for a in out["arrivals"]]
    shows = []
    for s in out["shows"]:
        s = kept(s, SHOW)
        s["episodes"] = [kept(e, AIRING) for e in s["episodes"]]
        shows.append(s)
    out["shows"] = shows
    text = json.dumps(out, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    return text.replace("/", "\\/")


for path in sys.argv[1:]:
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    with open(path + ".oracle", "w", encoding="utf-8", newline="") as f:
        f.write(canonical(doc))
