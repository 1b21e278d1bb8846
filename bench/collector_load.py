#!/usr/bin/env python3
"""Load for the collector: N installations send M events each, in batches,
from a pool of client threads on this machine. Every batch keeps its id
across retries (connection refused, 5xx, 429), as the game's outbox does.
Prints events/s and the p50/p99 latency of the POSTs that were answered 202.
usage: collector_load.py URL KEY N M [BATCH] [THREADS] [SECONDS_LIMIT]"""
import concurrent.futures
import http.client
import json
import random
import sys
import threading
import time
import urllib.parse

url, key = sys.argv[1], sys.argv[2]
n, m = int(sys.argv[3]), int(sys.argv[4])
batch = int(sys.argv[5]) if len(sys.argv) > 5 else 50
threads = int(sys.argv[6]) if len(sys.argv) > 6 else 32
limit = float(sys.argv[7]) if len(sys.argv) > 7 else 600
u = urllib.parse.urlparse(url)
local = threading.local()
lat, retries = [], [0]
lock = threading.Lock()
t_end = time.time() + limit


def conn():
    if getattr(local, "c", None) is None:
        local.c = http.client.HTTPConnection(u.hostname, u.port, timeout=15)
    return local.c


def send(body):
    data = json.dumps(body).encode()
    headers = {"Content-Type": "application/json", "X-App-Key": key}
    delay = 0.05
    while time.time() < t_end:
        t0 = time.perf_counter()
        try:
            c = conn()
            c.request("POST", u.path, body=data, headers=headers)
            r = c.getresponse()
            r.read()
            status = r.status
        except (OSError, http.client.HTTPException):
            local.c = None
            status = 0
        if status == 202:
            with lock:
                lat.append(time.perf_counter() - t0)
            return True
        if 400 <= status < 500 and status not in (408, 429):
            raise SystemExit(f"refused: {status}")
        with lock:
            retries[0] += 1
        time.sleep(delay * random.uniform(0.5, 1.0))
        delay = min(delay * 2, 2.0)
    return False


def installation(i):
    inst = f"load{i:08d}"
    t = time.time() - 3600
    ok = True
    for b in range(0, m, batch):
        events = []
        for k in range(b, min(m, b + batch)):
            if k % 2 == 0:
                events.append({"ts": t + k, "name": "game_start", "params": {"stage": k // 2 + 1}})
            else:
                events.append({"ts": t + k, "name": "game_finish", "params": {"stage": k // 2 + 1, "time": 12.5}})
        ok &= send({"batch": f"{inst}-{b:08d}-aaaaaaaa", "installation": inst, "platform": "desktop",
                    "app_version": "1.0", "events": events})
    return ok


t0 = time.time()
with concurrent.futures.ThreadPoolExecutor(threads) as ex:
    done = list(ex.map(installation, range(n)))
took = time.time() - t0
lat.sort()
p = lambda q: lat[min(len(lat) - 1, int(q * len(lat)))] * 1000 if lat else float("nan")
print(json.dumps({"installations": n, "events_each": m, "sent": n * m, "seconds": round(took, 2),
                  "events_per_s": round(n * m / took), "requests": len(lat), "retries": retries[0],
                  "p50_ms": round(p(0.50), 2), "p99_ms": round(p(0.99), 2), "all_sent": all(done)}))
