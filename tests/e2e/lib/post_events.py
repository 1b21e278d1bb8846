#!/usr/bin/env python3
"""Sends events files to a collector the way the game's outbox does: batches
of N lines, each with an id made from (file, batch number) so that sending a
file again resends the very same batches.
usage: post_events.py URL KEY INSTALLATION FILE [BATCH_SIZE]"""
import hashlib
import json
import sys
import urllib.error
import urllib.request


def batches(installation, path, size):
    lines = [json.loads(l) for l in open(path, encoding="utf-8") if l.strip()]
    for n in range(0, len(lines), size):
        bid = hashlib.sha1(f"{installation}/{path}/{n}".encode()).hexdigest()[:32]
        yield {"batch": bid, "installation": installation, "platform": "desktop", "app_version": "1.0",
               "events": lines[n:n + size]}


def post(url, key, body):
    req = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                 headers={"Content-Type": "application/json", "X-App-Key": key})
    try:
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code


def main():
    url, key, installation, path = sys.argv[1:5]
    size = int(sys.argv[5]) if len(sys.argv) > 5 else 4
    for b in batches(installation, path, size):
        status = post(url, key, b)
        if status != 202:
            sys.exit(f"{path}: batch {b['batch']} answered {status}")


if __name__ == "__main__":
    main()
