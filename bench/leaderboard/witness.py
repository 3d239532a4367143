#!/usr/bin/env python3
"""The benchmark's witness of durability.

seed URL N TOKENS_LUA      start N guest sessions with a score each; write their tokens as Lua
run URL SECONDS ACKS       submit scores one after another until SECONDS pass or the server stops
                           answering; write each acknowledged run id (first line: the player id)
check DB ACKS              look every acknowledged run up in the store; exit 1 if any is missing
"""
import http.client
import json
import os
import sqlite3
import subprocess
import sys
import time
import urllib.parse


def connect(url):
    u = urllib.parse.urlparse(url)
    return http.client.HTTPConnection(u.hostname, u.port, timeout=10)


def call(conn, method, path, body=None, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    conn.request(method, path, body=json.dumps(body) if body is not None else None, headers=headers)
    r = conn.getresponse()
    return r.status, json.loads(r.read() or b"null")


def seed(url, n, out):
    conn = connect(url)
    tokens = []
    stamp = str(int(time.time() * 1000))
    for i in range(n):
        status, s = call(conn, "POST", "/v1/session", {"deviceSecret": "seed-device-%s-%06d" % (stamp, i)})
        assert status == 200, s
        tokens.append(s["token"])
        if i % 2 == 0:
            call(conn, "POST", "/v1/name", {"name": "skier%d" % i}, s["token"])
        status, a = call(conn, "POST", "/v1/scores",
                         {"board": "LiveLeader", "score": (i * 7) % 61, "runId": "seed-run-%s-%06d" % (stamp, i)},
                         s["token"])
        assert status == 200, a
    with open(out, "w") as f:
        f.write("return {\n" + "".join('"%s",\n' % t for t in tokens) + "}\n")


def run(url, seconds, out):
    conn = connect(url)
    status, s = call(conn, "POST", "/v1/session", {"deviceSecret": "witness-device-%d-%d" % (os.getpid(), time.time())})
    assert status == 200, s
    end = time.time() + seconds
    k = 0
    with open(out, "w") as f:
        f.write("%d\n" % s["playerId"])
        while time.time() < end:
            run_id = "witness-%d-%08d" % (os.getpid(), k)
            try:
                status, a = call(conn, "POST", "/v1/scores", {"board": "LiveLeader", "score": k % 60, "runId": run_id},
                                 s["token"])
            except (OSError, http.client.HTTPException):
                break
            if status != 200:
                print("witness: answer %d %s" % (status, a), file=sys.stderr)
                break
            f.write(run_id + "\n")
            f.flush()
            k += 1


def check(db, acks):
    with open(acks) as f:
        lines = f.read().split()
    player, acked = int(lines[0]), set(lines[1:])
    sql = "SELECT run_id FROM runs WHERE player_id = %d" % player
    if db.startswith("postgres"):
        out = subprocess.run(["psql", db, "-At", "-c", sql], check=True, capture_output=True, text=True).stdout
        stored = set(out.split())
    else:
        c = sqlite3.connect(db)
        stored = {r[0] for r in c.execute(sql)}
        c.close()
    lost = acked - stored
    print("acknowledged scores: %d, lost: %d" % (len(acked), len(lost)))
    return 1 if lost else 0


if __name__ == "__main__":
    cmd = sys.argv[1] if len(sys.argv) > 1 else ""
    if cmd == "seed":
        seed(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    elif cmd == "run":
        run(sys.argv[2], float(sys.argv[3]), sys.argv[4])
    elif cmd == "check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    else:
        print(__doc__)
        sys.exit(2)
