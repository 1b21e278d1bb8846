#!/usr/bin/env python3
"""Bad input to the collector, kind by kind: each must get its status code
and a one-line reason, nothing of it may be stored, and the service must
answer its health check after every one. Prints the table as markdown.
usage: bad_input.py HOST PORT KEY DB"""
import gzip
import http.client
import json
import socket
import sqlite3
import sys
import time

host, port, key, db = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
NOW = time.time()
GOOD_EVENT = {"ts": NOW - 60, "name": "game_start", "params": {"stage": 1}}


def body(**over):
    b = {"batch": "b" * 20, "installation": "install01", "platform": "desktop", "app_version": "1.0",
         "events": [GOOD_EVENT]}
    b.update(over)
    return b


def ev(**over):
    e = dict(GOOD_EVENT)
    e.update(over)
    return body(events=[e])


def params(p, name="game_start"):
    return body(events=[{"ts": NOW - 60, "name": name, "params": p}])


def send(data, headers=None, method="POST", path="/v1/events"):
    h = {"Content-Type": "application/json", "X-App-Key": key}
    if headers is not None:
        h = {k: v for k, v in {**h, **headers}.items() if v is not None}
    if not isinstance(data, (bytes, str)):
        data = json.dumps(data)
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogatepass")
    c = http.client.HTTPConnection(host, port, timeout=15)
    try:
        c.request(method, path, body=data if method != "GET" else None, headers=h)
        r = c.getresponse()
        text = r.read().decode("utf-8", "replace")
    except (ConnectionError, http.client.HTTPException) as e:
        return 0, f"connection closed ({type(e).__name__})"
    finally:
        c.close()
    try:
        reason = json.loads(text).get("error", text)
        field = json.loads(text).get("field")
        if field:
            reason += f" [field {field}]"
    except ValueError:
        reason = text.strip()[:80]
    return r.status, reason


def slow_loris():
    s = socket.create_connection((host, port))
    s.sendall(b"POST /v1/events HTTP/1.1\r\nHost: x\r\n")
    t = time.time()
    try:
        s.settimeout(20)
        while s.recv(1024):
            pass
    except OSError:
        pass
    s.close()
    return 0, f"connection closed by the server after {time.time() - t:.1f} s of silence"


def stored():
    return sqlite3.connect(db).execute("select count(*) from events").fetchone()[0]


def healthy():
    c = http.client.HTTPConnection(host, port, timeout=5)
    c.request("GET", "/healthz")
    return c.getresponse().status == 200


deep = '{"batch":' + "[" * 5000 + "]" * 5000 + "}"
bomb = gzip.compress(b'{"batch":"' + b"a" * (64 << 20) + b'"}')
big = json.dumps(body(events=[{"ts": NOW, "name": "game_start", "params": {"stage": 1}}] * 30000))
cases = [
    ("no app key", lambda: send(body(), {"X-App-Key": None}), 401),
    ("wrong app key", lambda: send(body(), {"X-App-Key": "not-the-key"}), 401),
    ("empty app key", lambda: send(body(), {"X-App-Key": ""}), 401),
    ("text/plain body", lambda: send(body(), {"Content-Type": "text/plain"}), 415),
    ("no content type", lambda: send(body(), {"Content-Type": None}), 415),
    ("brotli encoding", lambda: send(body(), {"Content-Encoding": "br"}), 415),
    ("deflate encoding", lambda: send(body(), {"Content-Encoding": "deflate"}), 415),
    ("malformed JSON", lambda: send('{"batch": "x",'), 400),
    ("not JSON at all", lambda: send("hello"), 400),
    ("empty body", lambda: send(""), 400),
    ("JSON array, not object", lambda: send([1, 2]), 400),
    ("NaN literal", lambda: send('{"batch": NaN}'), 400),
    ("invalid UTF-8", lambda: send(b'{"batch":"\xff\xfe"}'), 400),
    ("deep nesting (5000 levels)", lambda: send(deep), 400),
    ("unknown top-level field", lambda: send(body(extra=1)), 400),
    ("batch id missing", lambda: send({k: v for k, v in body().items() if k != "batch"}), 400),
    ("batch id a number", lambda: send(body(batch=12345678901234567)), 400),
    ("batch id too short", lambda: send(body(batch="abc")), 400),
    ("batch id with a slash", lambda: send(body(batch="aaaaaaaaaaaaaaaa/../x")), 400),
    ("installation missing", lambda: send({k: v for k, v in body().items() if k != "installation"}), 400),
    ("installation 100 chars", lambda: send(body(installation="i" * 100)), 400),
    ("unknown platform", lambda: send(body(platform="console")), 400),
    ("app_version missing", lambda: send({k: v for k, v in body().items() if k != "app_version"}), 400),
    ("events not an array", lambda: send(body(events={"a": 1})), 400),
    ("events empty", lambda: send(body(events=[])), 400),
    ("501 events", lambda: send(body(events=[GOOD_EVENT] * 501)), 413),
    ("event not an object", lambda: send(body(events=[3])), 400),
    ("unknown event field", lambda: send(ev(colour="red")), 400),
    ("ts missing", lambda: send(body(events=[{"name": "game_start", "params": {"stage": 1}}])), 400),
    ("ts a string", lambda: send(ev(ts="yesterday")), 400),
    ("ts a year ahead", lambda: send(ev(ts=NOW + 365 * 86400)), 400),
    ("ts in 1970", lambda: send(ev(ts=5)), 400),
    ("unknown event name", lambda: send(ev(name="drop_table")), 400),
    ("event name a number", lambda: send(ev(name=7)), 400),
    ("params an array", lambda: send(ev(params=[1])), 400),
    ("unknown parameter", lambda: send(params({"stage": 1, "cheat": 1})), 400),
    ("stage a string", lambda: send(params({"stage": "1"})), 400),
    ("stage a fraction", lambda: send(params({"stage": 1.5})), 400),
    ("required stage missing", lambda: send(params({})), 400),
    ("string parameter 300 bytes", lambda: send(params({"position": "p" * 300}, "ruxo_ad_event")), 400),
    ("parameter an object", lambda: send(params({"position": {"x": 1}}, "ruxo_ad_event")), 400),
    ("parameter null", lambda: send(params({"position": None}, "ruxo_ad_event")), 400),
    ("time infinite-sized number", lambda: send('{"batch":"bbbbbbbbbbbbbbbbbbbb","installation":"install01","platform":"desktop","app_version":"1.0","events":[{"ts":1e400,"name":"game_start","params":{"stage":1}}]}'), 400),
    ("33 parameters", lambda: send(params({f"p{i}": 1 for i in range(33)}, "ruxo_ad_event")), 400),
    ("unknown user property", lambda: send(body(events=[{"ts": NOW, "user_property": "email", "value": "a@b"}])), 400),
    ("user property without value", lambda: send(body(events=[{"ts": NOW, "user_property": "utm_source"}])), 400),
    ("one bad event among good ones", lambda: send(body(events=[GOOD_EVENT] * 5 + [{"ts": NOW, "name": "x"}])), 400),
    ("body of 2 MiB", lambda: send(big), 413),
    ("gzip bomb (64 MiB inflated)", lambda: send(bomb, {"Content-Encoding": "gzip"}), 413),
    ("broken gzip", lambda: send(b"\x1f\x8b\x08\x00garbage", {"Content-Encoding": "gzip"}), 400),
    ("GET on the events path", lambda: send(b"", method="GET"), 405),
    ("unknown path", lambda: send(body(), path="/v1/admin"), 404),
    ("slow-loris client", slow_loris, 0),
]

valid = body(batch="v" * 20)
status, reason = send(valid)
assert status == 202, (status, reason)
base = stored()
rows = [("a valid batch (for the replays below)", status, reason)]
replays = [
    ("replay of an old batch", lambda: send(valid), 202),
    ("old batch id, other events", lambda: send(dict(valid, events=[GOOD_EVENT, GOOD_EVENT])), 409),
]
failed = []
for name, run, want in cases + replays:
    status, reason = run()
    if want and status != want:
        failed.append(f"{name}: {status} ({reason}), wanted {want}")
    if not healthy():
        failed.append(f"{name}: the collector stopped answering")
    if "\n" in reason or not reason:
        failed.append(f"{name}: reason is not one line: {reason!r}")
    rows.append((name, status or "-", reason))
# Rate limit: a burst from one installation.
codes = [send(body(batch=f"rate{i:016d}", installation="burster01"))[0] for i in range(40)]
rows.append(("burst of 40 requests from one installation", "429 after %d" % codes.index(429) if 429 in codes else "none",
             "rate limit for this installation"))
if 429 not in codes:
    failed.append("no 429 in a burst")
accepted = codes.count(202)
if stored() != base + accepted:
    failed.append(f"store has {stored()} rows, expected {base + accepted}")

print("| # | bad input | status | reason |")
print("| --- | --- | --- | --- |")
for i, (name, status, reason) in enumerate(rows):
    print(f"| {i} | {name} | {status} | {reason.replace('|', '/')} |")
print(f"\n{len(cases) + len(replays)} kinds refused or recognised; store rows: {stored()} (valid batch + the burst's accepted)")
if failed:
    print("\n".join(failed), file=sys.stderr)
    sys.exit(1)
