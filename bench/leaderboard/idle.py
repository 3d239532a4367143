#!/usr/bin/env python3
"""The benchmark's idle connections: the server's memory while N connections sit open and silent.

idle URL PID N    open N connections that send nothing, then print the server's resident memory
                  before and with them, and how long /health takes to answer meanwhile
"""
import http.client
import resource
import socket
import sys
import time
import urllib.parse


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def health_ms(host, port):
    t0 = time.monotonic()
    conn = http.client.HTTPConnection(host, port, timeout=10)
    conn.request("GET", "/health")
    r = conn.getresponse()
    r.read()
    conn.close()
    assert r.status == 200, r.status
    return (time.monotonic() - t0) * 1000


def main(url, pid, n):
    u = urllib.parse.urlparse(url)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < n + 64:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, n + 1024), hard))
    before = rss_kib(pid)
    socks = []
    t0 = time.monotonic()
    for _ in range(n):
        s = socket.create_connection((u.hostname, u.port), timeout=10)
        socks.append(s)
    opened = time.monotonic() - t0
    # Every connection is accepted and waiting for a request by now: the server's memory holds them.
    time.sleep(0.5)
    with_them = rss_kib(pid)
    served = health_ms(u.hostname, u.port)
    for s in socks:
        s.close()
    print("%d idle connections (opened in %.1f s): %.1f MB -> %.1f MB (%.1f KB each), /health in %.1f ms"
          % (n, opened, before / 1024, with_them / 1024, (with_them - before) / max(n, 1), served))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__)
        sys.exit(2)
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
