#!/usr/bin/env python3
"""Reads back a recording of the simulated sources.

  av_sync.py FILE [--min-pairs N]   every white picture of the sync pattern and its click lie within
                                    40 ms of each other; the pairs are printed
  av_sync.py --lost-signal FILE     the camera's pattern, then dark Lost Signal pictures for at least
                                    a second, then the pattern again
  av_sync.py --seconds FILE         prints how many seconds of media an FLV file (still growing or
                                    not) holds

Exits 1 with the reason when the recording does not show it.
"""

import argparse
import array
import subprocess
import sys

WHITE = 200       # mean luma of a white picture (the pattern's pictures stay below 170)
DARK = 40         # mean luma of the Lost Signal picture, black with a caption
CLICK = 0.8 * 32767  # the click is full scale, the tone half of it
MAX_SKEW = 0.040


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def picture_lumas(path):
    """(time, mean luma) of every decoded picture."""
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-f", "lavfi", "-i", "movie=%s,signalstats" % path,
         "-show_entries", "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"],
        check=True, capture_output=True, text=True).stdout
    lumas = []
    for line in out.splitlines():
        fields = line.split(",")
        if len(fields) >= 2 and fields[0] not in ("", "N/A"):
            lumas.append((float(fields[0]), float(fields[1])))
    return lumas


def audio_start(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "packet=pts_time", "-read_intervals", "%+#1", "-of", "csv=p=0", path],
                         check=True, capture_output=True, text=True).stdout.split()
    if not out:
        fail("%s has no audio" % path)
    return float(out[0].split(",")[0])


def click_times(path, rate=48000):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", str(rate),
                          "-f", "s16le", "pipe:"], check=True, capture_output=True).stdout
    samples = array.array("h")
    samples.frombytes(raw[: len(raw) // 2 * 2])
    start = audio_start(path)
    clicks, last = [], -rate
    for i, value in enumerate(samples):
        if abs(value) >= CLICK:
            if i - last > rate // 10:
                clicks.append(start + i / rate)
            last = i
    return clicks


def flash_times(lumas):
    flashes, previous = [], 0.0
    for time, luma in lumas:
        if luma >= WHITE and previous < WHITE:
            flashes.append(time)
        previous = luma
    return flashes


def check_sync(path, min_pairs):
    flashes = flash_times(picture_lumas(path))
    clicks = click_times(path)
    print("%d white pictures, %d clicks" % (len(flashes), len(clicks)))
    if not clicks:
        fail("no click in the recording")
    pairs = []
    for flash in flashes:
        click = min(clicks, key=lambda c: abs(c - flash))
        pairs.append((flash, click))
        print("flash %9.3f s  click %9.3f s  click - flash %+7.1f ms" % (flash, click, (click - flash) * 1000))
    if len(pairs) < min_pairs:
        fail("%d flash/click pairs, expected at least %d" % (len(pairs), min_pairs))
    skews = [click - flash for flash, click in pairs]
    worst = max(skews, key=abs)
    print("pairs %d, skew from %+.1f to %+.1f ms" % (len(pairs), min(skews) * 1000, max(skews) * 1000))
    if abs(worst) > MAX_SKEW:
        fail("a click lies %+.1f ms from its white picture (at most 40 ms)" % (worst * 1000))


def flv_seconds(path):
    """The time stamp of the last whole tag of an FLV file, in seconds."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 13 or data[:3] != b"FLV":
        return 0.0
    at, last = 9 + 4, 0
    while at + 11 <= len(data):
        size = int.from_bytes(data[at + 1:at + 4], "big")
        stamp = int.from_bytes(data[at + 4:at + 7], "big") | (data[at + 7] << 24)
        if at + 11 + size + 4 > len(data):
            break
        last = max(last, stamp)
        at += 11 + size + 4
    return last / 1000.0


def check_lost_signal(path):
    lumas = picture_lumas(path)
    runs, start, kind = [], None, None
    for time, luma in lumas:
        now = "dark" if luma < DARK else ("white" if luma >= WHITE else "pattern")
        if now == "white":
            continue
        if now != kind:
            if kind is not None:
                runs.append((kind, start, time))
            kind, start = now, time
    if kind is not None:
        runs.append((kind, start, lumas[-1][0]))
    for kind, begin, end in runs:
        print("%-8s %8.3f s to %8.3f s" % (kind, begin, end))
    for i in range(1, len(runs) - 1):
        kind, begin, end = runs[i]
        if kind == "dark" and end - begin >= 1.0 and runs[i - 1][0] == "pattern" and runs[i + 1][0] == "pattern":
            print("Lost Signal from %.3f s to %.3f s, the camera before and after" % (begin, end))
            return
    fail("no stretch of Lost Signal pictures between the camera's pictures")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("file")
    parser.add_argument("--lost-signal", action="store_true")
    parser.add_argument("--seconds", action="store_true")
    parser.add_argument("--min-pairs", type=int, default=3)
    options = parser.parse_args()
    if options.seconds:
        print("%.3f" % flv_seconds(options.file))
    elif options.lost_signal:
        check_lost_signal(options.file)
    else:
        check_sync(options.file, options.min_pairs)


if __name__ == "__main__":
    main()
