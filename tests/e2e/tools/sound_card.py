#!/usr/bin/python3
# A sound card that plays nothing: it takes the sound of a PulseAudio pipe
# sink (module-pipe-sink) at the rate it would be heard, from a pipe kept
# small so that little waits in it. PulseAudio's null sink would do the same
# but holds two seconds of every text before it counts as played.
#
# Arguments: the pipe, the bytes a second (rate x channels x sample size).
import fcntl
import os
import sys
import time

F_SETPIPE_SZ = 1031
path, rate = sys.argv[1], int(sys.argv[2])
chunk = max(rate // 100, 1)  # 10 ms
fd = os.open(path, os.O_RDONLY)
while True:  # the pipe shrinks once it holds less than its new size
    try:
        fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
        break
    except OSError:
        os.read(fd, 65536)
start, taken = time.monotonic(), 0
while True:
    data = os.read(fd, chunk)
    if not data:
        break
    taken += len(data)
    now = time.monotonic()
    due = start + taken / rate
    if due > now:
        time.sleep(due - now)
    elif now - due > 0.1:  # behind on a busy machine: as a card, it drops the lag
        start = now - taken / rate
