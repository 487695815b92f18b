#!/usr/bin/env python3
"""Reads back a recording of the simulated sources.

  av_sync.py FILE [--min-pairs N]   every white picture of the sync pattern and its click lie within
  [--fps F]                         40 ms of each other, they cover the recording and the skew does
                                    not drift (one frame at most from the first third of the pairs
                                    to the last); the pairs are printed
  av_sync.py --preview-log LOG [--min-pairs N] [--fps F]
                                    the preview's own sync test: each "Async From video|audio"
                                    line of the program's log within one frame of 0; printed
  av_sync.py --lost-signal FILE     the camera's pattern, then dark Lost Signal pictures for at least
                                    a second, then the pattern again
  av_sync.py --seconds FILE         prints how many seconds of media an FLV file (still growing or
                                    not) holds
  av_sync.py --count-pairs FILE     prints how many white pictures (each with its click) it holds so far

Exits 1 with the reason when the recording does not show it.
"""

import argparse
import array
import re
import subprocess
import sys

WHITE = 200       # mean luma of a white picture (the pattern's pictures stay below 170)
DARK = 40         # mean luma of the Lost Signal picture, black with a caption
CLICK = 0.8 * 32767  # the click is full scale, the tone half of it
MAX_SKEW = 0.040


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def picture_lumas(path, brightest=False):
    """(time, mean luma) of every decoded picture; with brightest, (time, mean luma, brightest luma)."""
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-f", "lavfi", "-i", "movie=%s,signalstats" % path,
         "-show_entries", "frame=pts_time:frame_tags=lavfi.signalstats.YAVG,lavfi.signalstats.YMAX",
         "-of", "compact=p=0:nk=0"],
        check=True, capture_output=True, text=True).stdout
    lumas = []
    for line in out.splitlines():
        fields = dict(field.split("=", 1) for field in line.split("|") if "=" in field)
        time = fields.get("pts_time", "N/A")
        if time in ("", "N/A") or "tag:lavfi.signalstats.YAVG" not in fields:
            continue
        average = float(fields["tag:lavfi.signalstats.YAVG"])
        most = float(fields.get("tag:lavfi.signalstats.YMAX", 0))
        lumas.append((float(time), average, most) if brightest else (float(time), average))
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


def count_pairs(path):
    """The tone clicks all along: every white picture pairs with its nearest click."""
    return len(flash_times(picture_lumas(path)))


def check_sync(path, min_pairs, fps):
    flashes = flash_times(picture_lumas(path))
    clicks = click_times(path)
    length = flv_seconds(path)
    print("%d white pictures, %d clicks in %.1f s" % (len(flashes), len(clicks), length))
    # A click may lie up to MAX_SKEW from its picture: one of a white picture in the sound's first
    # or last MAX_SKEW may lie outside the sound (the broadcast's first picture can be a white one
    # while its sound starts a few ms later), so such a picture has no pair to check.
    sound_from = audio_start(path) + MAX_SKEW
    outside = [flash for flash in flashes if not sound_from <= flash <= length - MAX_SKEW]
    for flash in outside:
        print("flash %9.3f s  within %.0f ms of the sound's start or end, not paired" % (flash, MAX_SKEW * 1000))
    flashes = [flash for flash in flashes if flash not in outside]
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
    span = pairs[-1][0] - pairs[0][0]
    drift = skew_drift(skews)
    # A broadcast picks its pictures on the ticks of its clock, so a loaded machine can move a
    # white picture by one frame; a drift is a skew that keeps moving beyond that.
    max_drift = 1.0 / fps + 0.005
    print("pairs %d over %.1f s, skew from %+.1f to %+.1f ms, drift %+.1f ms (at most %.1f)" %
          (len(pairs), span, min(skews) * 1000, max(skews) * 1000, drift * 1000, max_drift * 1000))
    if span < 0.75 * length:
        fail("the pairs cover %.1f s of the recording's %.1f s" % (span, length))
    if abs(worst) > MAX_SKEW:
        fail("a click lies %+.1f ms from its white picture (at most 40 ms)" % (worst * 1000))
    if abs(drift) > max_drift:
        fail("the skew drifts by %+.1f ms from the first third of the pairs to the last" % (drift * 1000))


def skew_drift(skews):
    """The median skew of the last third of the pairs minus that of the first third."""
    if len(skews) < 3:
        return 0.0
    third = len(skews) // 3

    def median(values):
        values = sorted(values)
        return values[len(values) // 2]

    return median(skews[-third:]) - median(skews[:third])


def check_preview_log(path, min_pairs, fps):
    """The preview logs click minus flash as it finds the second of each pair."""
    pattern = re.compile(r"Async From (video|audio) (-?[0-9.]+)ms")
    offsets = []
    with open(path, errors="replace") as log:
        for line in log:
            found = pattern.search(line)
            if found:
                offsets.append(float(found.group(2)))
                print("preview: TestAsync %+7.2f ms (from %s)" % (offsets[-1], found.group(1)))
    frame = 1000.0 / fps
    if len(offsets) < min_pairs:
        fail("the preview reported %d pairs, expected at least %d" % (len(offsets), min_pairs))
    worst = max(offsets, key=abs)
    print("preview: %d pairs, from %+.2f to %+.2f ms (one frame %.1f ms)" % (len(offsets), min(offsets), max(offsets), frame))
    if abs(worst) > frame:
        fail("the preview's TestAsync reached %+.2f ms, more than one frame" % worst)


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
    """The Lost Signal picture is dark with a bright caption: its brightest luma is a white's."""
    lumas = picture_lumas(path, brightest=True)
    runs = []  # [kind, start, end, pictures without a caption]
    for time, luma, most in lumas:
        now = "dark" if luma < DARK else ("white" if luma >= WHITE else "pattern")
        if now == "white":
            continue
        if not runs or runs[-1][0] != now:
            if runs:
                runs[-1][2] = time
            runs.append([now, time, time, 0])
        if now == "dark" and most < WHITE:
            runs[-1][3] += 1
    if runs:
        runs[-1][2] = lumas[-1][0]
    for kind, begin, end, _ in runs:
        print("%-8s %8.3f s to %8.3f s" % (kind, begin, end))
    for i in range(1, len(runs) - 1):
        kind, begin, end, uncaptioned = runs[i]
        if kind == "dark" and end - begin >= 1.0 and runs[i - 1][0] == "pattern" and runs[i + 1][0] == "pattern":
            if uncaptioned:
                fail("%d dark pictures from %.3f s on carry no caption" % (uncaptioned, begin))
            print("Lost Signal from %.3f s to %.3f s, the camera before and after" % (begin, end))
            return
    fail("no stretch of Lost Signal pictures between the camera's pictures")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("file")
    parser.add_argument("--lost-signal", action="store_true")
    parser.add_argument("--seconds", action="store_true")
    parser.add_argument("--count-pairs", action="store_true")
    parser.add_argument("--preview-log", action="store_true")
    parser.add_argument("--min-pairs", type=int, default=3)
    parser.add_argument("--fps", type=float, default=30.0)
    options = parser.parse_args()
    if options.seconds:
        print("%.3f" % flv_seconds(options.file))
    elif options.count_pairs:
        print(count_pairs(options.file))
    elif options.preview_log:
        check_preview_log(options.file, options.min_pairs, options.fps)
    elif options.lost_signal:
        check_lost_signal(options.file)
    else:
        check_sync(options.file, options.min_pairs, options.fps)


if __name__ == "__main__":
    main()
