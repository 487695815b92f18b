#!/usr/bin/env python3
"""Capture-to-socket latency of the whole program (never in CI):

  bench/application/latency.py [--seconds 60]

Runs the program (the live build) camera only at level 1 with the simulated camera, whose white
pictures are taken on the steady clock's two-second marks, and publishes through a relay of this
script to nginx. The relay reads the RTMP chunk stream and stamps each video message with the
steady clock when its last byte arrives. nginx's recording tells which message timestamps are white
pictures; each white picture fixes the offset from message timestamps to capture instants, and so
every frame's latency is its last byte's arrival minus its capture instant. Prints p50 and p99
(target p99 at most 150 ms).
"""

import argparse
import os
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
import av_sync  # noqa: E402

PERIOD = 2.0
AAC_RATE = 44100.0  # the levels' audio rate


class ChunkReader:
    """Follows the client's side of an RTMP connection; calls on_video(timestamp_ms, arrival_s) for
    each video message once its last byte is in, and on_audio the same for each AAC frame."""

    def __init__(self, on_video, on_audio=None):
        self.on_video = on_video
        self.on_audio = on_audio or (lambda ts, at: None)
        self.buffer = bytearray()
        self.handshake = 1 + 1536 + 1536
        self.chunk_size = 128
        self.streams = {}

    def feed(self, data, arrival):
        self.buffer += data
        if self.handshake:
            taken = min(self.handshake, len(self.buffer))
            del self.buffer[:taken]
            self.handshake -= taken
        while self.parse_one(arrival):
            pass

    def parse_one(self, arrival):
        b = self.buffer
        if not b:
            return False
        fmt, csid, at = b[0] >> 6, b[0] & 0x3F, 1
        if csid == 0:
            if len(b) < 2:
                return False
            csid, at = 64 + b[1], 2
        elif csid == 1:
            if len(b) < 3:
                return False
            csid, at = 64 + b[1] + b[2] * 256, 3
        state = self.streams.setdefault(csid, {"ts": 0, "delta": 0, "length": 0, "type": 0, "body": bytearray()})
        sizes = {0: 11, 1: 7, 2: 3, 3: 0}
        if len(b) < at + sizes[fmt]:
            return False
        header = b[at:at + sizes[fmt]]
        at += sizes[fmt]
        stamp = int.from_bytes(header[0:3], "big") if fmt < 3 else None
        extended = stamp == 0xFFFFFF
        if extended:
            if len(b) < at + 4:
                return False
            stamp = int.from_bytes(b[at:at + 4], "big")
            at += 4
        new_message = not state["body"]
        if fmt == 0:
            state["ts"], state["delta"] = stamp, 0
        if fmt in (0, 1):
            state["length"] = int.from_bytes(header[3:6], "big")
            state["type"] = header[6]
        if fmt in (1, 2):
            state["delta"] = stamp
        need = min(self.chunk_size, state["length"] - len(state["body"]))
        if len(b) < at + need:
            return False
        if new_message and fmt in (1, 2, 3):
            state["ts"] += state["delta"]
        state["body"] += b[at:at + need]
        del b[:at + need]
        if len(state["body"]) >= state["length"]:
            body = bytes(state["body"])
            state["body"] = bytearray()
            if state["type"] == 1:
                self.chunk_size = int.from_bytes(body[0:4], "big") & 0x7FFFFFFF
            elif state["type"] == 9 and len(body) > 1 and body[1] == 1:  # AVC NAL units
                self.on_video(state["ts"], arrival)
            elif state["type"] == 8 and len(body) > 1 and body[1] == 1:  # AAC raw frames
                self.on_audio(state["ts"], arrival)
        return True


def relay(listen, target, on_video, on_audio, stop):
    client, _ = listen.accept()
    server = socket.create_connection(target)
    reader = ChunkReader(on_video, on_audio)
    while not stop.is_set():
        ready, _, _ = select.select([client, server], [], [], 0.2)
        for s in ready:
            data = s.recv(65536)
            arrival = time.monotonic()
            if not data:
                return
            if s is client:
                server.sendall(data)
                reader.feed(data, arrival)
            else:
                client.sendall(data)


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p / 100.0 * len(values)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=int, default=60)
    options = parser.parse_args()
    subprocess.run(["cmake", "--preset", "live"], cwd=ROOT, check=True, capture_output=True)
    subprocess.run(["cmake", "--build", "--preset", "live", "--target", "ostrivane", "mp4_merge"], cwd=ROOT,
                   check=True, capture_output=True)
    work = tempfile.mkdtemp(prefix="ostrivane-latency.")
    listen = socket.socket()
    listen.bind(("127.0.0.1", 0))
    listen.listen(1)
    relay_port = listen.getsockname()[1]
    arrivals = []
    audio_arrivals = []
    stop = threading.Event()
    # nginx, the stand-in, an X server and the program, through the shell helpers.
    script = f"""
set -euo pipefail
source {ROOT}/tests/support/live/live.sh
trap live_stop_all EXIT
port=$(live_free_port 0)
live_start_nginx {work}/nginx "$port"
echo "$port" > {work}/nginx-port
live_start_standin {work}/standin
[ -n "${{DISPLAY:-}}" ] || live_start_xvfb {work}/x
live_prepare_resources {work}/resources "rtmp://127.0.0.1:{relay_port}/live?" {work}/rec "$LIVE_SERVICE_HOST" \
  NoAudioWarning=true savetofile=false effect_mode=2 simulated_camera=true settings_level=1 \
  "--audio-source=$LIVE_TONE_AUDIO_SOURCE"
OSTRIVANE_RESOURCES={work}/resources OSTRIVANE_TEST_GOLIVE_AFTER_MS=1000 PULSE_SERVER=unix:/nonexistent \
  {ROOT}/build/live/src/application/ostrivane -username= -password= -channel= </dev/null >{work}/program.log 2>&1 &
pid=$!
LIVE_PIDS+=("$pid")
sleep {options.seconds + 10}
live_stop "$pid" INT 60
"""
    runner = subprocess.Popen(["bash", "-c", script])
    while not os.path.exists(os.path.join(work, "nginx-port")):
        time.sleep(0.1)
    nginx_port = int(open(os.path.join(work, "nginx-port")).read())
    worker = threading.Thread(target=relay, args=(listen, ("127.0.0.1", nginx_port),
                                                  lambda ts, at: arrivals.append((ts, at)),
                                                  lambda ts, at: audio_arrivals.append((ts, at)), stop))
    worker.start()
    runner.wait()
    stop.set()
    worker.join()
    recordings = [f for f in os.listdir(os.path.join(work, "nginx", "rec")) if f.endswith(".flv")]
    if not recordings or not arrivals:
        sys.exit("no stream reached nginx (see %s)" % work)
    lumas = av_sync.picture_lumas(os.path.join(work, "nginx", "rec", recordings[0]))
    first_ts = arrivals[0][0]
    whites = [round(t * 1000) + first_ts for t in av_sync.flash_times(lumas)]
    offsets = []
    for ts in whites:
        nearest = min(arrivals, key=lambda a: abs(a[0] - ts))
        if abs(nearest[0] - ts) > 5:
            continue
        ts, at = nearest
        mark = (at // PERIOD) * PERIOD  # latency is well under the period
        offsets.append(mark - ts / 1000.0)
    if not offsets:
        sys.exit("no white picture matched a relayed message")
    offset = sorted(offsets)[len(offsets) // 2]
    latencies = [(at - (ts / 1000.0 + offset)) * 1000 for ts, at in arrivals]
    print("frames %d, white pictures %d" % (len(latencies), len(offsets)))
    print("capture to socket: p50 %.1f ms, p99 %.1f ms (target p99 <= 150 ms)"
          % (percentile(latencies, 50), percentile(latencies, 99)))
    if audio_arrivals:
        # Sound and pictures share the media clock (the sync run shows them within a millisecond),
        # so the same offset dates an AAC frame's last sample: its stamp plus 1024 samples.
        audio = [(at - (ts / 1000.0 + 1024 / AAC_RATE + offset)) * 1000 for ts, at in audio_arrivals]
        print("audio, last sample to socket: p50 %.1f ms, p99 %.1f ms (%d frames); the interleaver holds each"
              " picture until a later sound frame arrives" % (percentile(audio, 50), percentile(audio, 99), len(audio)))


if __name__ == "__main__":
    main()
