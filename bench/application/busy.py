#!/usr/bin/env python3
"""The two halves of bench/application/busy.sh.

  busy.py watch NGINX_DIR EVENTS   follows nginx's recordings and log while the program runs:
                                   one line per video tag as it lands at nginx ("video WALL_MS
                                   STREAM PTS_MS") and per publish and close ("publish|close
                                   WALL_MS STREAM"), until it is ended
  busy.py report RUN_DIR           reads the run back: per stream the pictures delivered per
                                   second, repeats, skips and older pictures, the skew of each white
                                   picture and its click at nginx and in the recording, the
                                   times from SCREEN, STOP and SIGINT to what nginx saw, and how
                                   far apart the renditions are by pts and by landing time

The simulated camera burns its frame number into each picture (5 x 7 digits of blocks 1/60 of the
picture's height, two blocks from the top left corner); a picture that shows no number is white (a
mark of the sync pattern) or the screen.
"""

import array
import glob
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "integration"))
import av_sync  # noqa: E402  (the sync pattern's white pictures and clicks)

# The camera's digits, one row a byte, the high five bits used (as the camera draws them).
DIGITS = [
    (0x70, 0x88, 0x98, 0xa8, 0xc8, 0x88, 0x70), (0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x70),
    (0x70, 0x88, 0x08, 0x10, 0x20, 0x40, 0xf8), (0xf8, 0x10, 0x20, 0x10, 0x08, 0x88, 0x70),
    (0x10, 0x30, 0x50, 0x90, 0xf8, 0x10, 0x10), (0xf8, 0x80, 0xf0, 0x08, 0x08, 0x88, 0x70),
    (0x30, 0x40, 0x80, 0xf0, 0x88, 0x88, 0x70), (0xf8, 0x08, 0x10, 0x20, 0x40, 0x40, 0x40),
    (0x70, 0x88, 0x88, 0x70, 0x88, 0x88, 0x70), (0x70, 0x88, 0x88, 0x78, 0x08, 0x10, 0x60),
]
GLYPHS = [tuple((row >> (7 - col)) & 1 for row in glyph for col in range(5)) for glyph in DIGITS]
CAMERA_FPS = 30.0
# The part of each picture read: the top third, at most this wide.
READ_WIDTH = 960


# --- watch -------------------------------------------------------------------------------------

class FlvFollower:
    """Reads the tags appended to a growing FLV file."""

    def __init__(self, path):
        self.path = path
        self.offset = 13
        self.file = None

    def new_video_pts(self):
        if self.file is None:
            try:
                self.file = open(self.path, "rb")
            except OSError:
                return []
        found = []
        while True:
            self.file.seek(self.offset)
            head = self.file.read(11)
            if len(head) < 11:
                break
            size = int.from_bytes(head[1:4], "big")
            self.file.seek(self.offset + 11)
            body = self.file.read(size + 4)
            if len(body) < size + 4:
                break
            stamp = int.from_bytes(head[4:7], "big") | (head[7] << 24)
            if head[0] & 0x1f == 9 and size >= 5 and body[1] == 1:  # an AVC picture
                cts = int.from_bytes(body[2:5], "big")
                if cts & 0x800000:
                    cts -= 0x1000000
                found.append(stamp + cts)
            self.offset += 11 + size + 4
        return found


def watch(nginx_dir, events_path):
    publish = re.compile(r"\*(\d+) publish: name='([^']*)'")
    close = re.compile(r"\*(\d+) (deleteStream|disconnect)")
    followers, connections, closed = {}, {}, set()
    log_offset = 0
    with open(events_path, "a", buffering=1) as events:
        while True:
            now = int(time.time() * 1000)
            try:
                with open(os.path.join(nginx_dir, "error.log"), errors="replace") as log:
                    log.seek(log_offset)
                    text = log.read()
                    # Only whole lines; the rest is read again next time.
                    text = text[: text.rfind("\n") + 1]
                    log_offset += len(text.encode())
            except OSError:
                text = ""
            for line in text.splitlines():
                found = publish.search(line)
                if found:
                    connections[found.group(1)] = found.group(2)
                    events.write("publish %d %s\n" % (now, found.group(2)))
                found = close.search(line)
                if found and found.group(1) in connections and found.group(1) not in closed:
                    closed.add(found.group(1))
                    events.write("close %d %s\n" % (now, connections[found.group(1)]))
            for stream in connections.values():
                if stream not in followers:
                    followers[stream] = FlvFollower(os.path.join(nginx_dir, "rec", stream + ".flv"))
                for pts in followers[stream].new_video_pts():
                    events.write("video %d %s %d\n" % (now, stream, pts))
            # The landing times are this fine; the renditions' spread is read from them.
            time.sleep(0.01)


# --- report ------------------------------------------------------------------------------------

def frame_rate(path):
    """The video's frame rate as ffprobe reads it from the stamps (0 when it cannot)."""
    rate = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "stream=r_frame_rate", "-of", "csv=p=0", path],
                          capture_output=True, text=True).stdout.split("\n")[0].strip()
    top, _, bottom = rate.partition("/")
    try:
        return float(top) / float(bottom or 1)
    except (ValueError, ZeroDivisionError):
        return 0.0


def read_pictures(path):
    """(pts in s, frame number or None, mean luma) of every picture of a file, in order."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height", "-of", "csv=p=0", path],
                           capture_output=True, text=True).stdout.split("\n")[0].split(",")
    if len(probe) < 2 or not probe[0].isdigit():
        return []
    width, height = int(probe[0]), int(probe[1])
    out_w = min(width, READ_WIDTH) // 2 * 2
    full_h = height * out_w // width
    out_h = full_h // 3
    info_path = path + ".showinfo"
    with open(info_path, "w") as info:
        raw = subprocess.run(["ffmpeg", "-nostdin", "-nostats", "-v", "info", "-copyts", "-i", path, "-map", "0:v:0",
                              "-fps_mode", "passthrough", "-vf",
                              "showinfo,scale=%d:%d,crop=%d:%d:0:0,format=gray" % (out_w, full_h, out_w, out_h),
                              "-f", "rawvideo", "pipe:1"], stdout=subprocess.PIPE, stderr=info).stdout
    times = []
    with open(info_path, errors="replace") as info:
        for line in info:
            found = re.search(r"\] n: *\d+ pts: *-?\d+ pts_time:(-?[0-9.]+)", line)
            if found:
                times.append(float(found.group(1)))
    os.remove(info_path)
    size = out_w * out_h
    block = full_h / 60.0
    pictures = []
    for i, at in enumerate(times):
        picture = raw[i * size:(i + 1) * size]
        if len(picture) < size:
            break
        pictures.append((at, frame_number(picture, out_w, out_h, block), mean_luma(picture, out_w, out_h)))
    return pictures


def frame_number(picture, width, height, block):
    digits = []
    for d in range(7):
        cells = []
        for row in range(7):
            for col in range(5):
                x = int((2 + d * 6 + col + 0.5) * block)
                y = int((2 + row + 0.5) * block)
                if x >= width or y >= height:
                    return number_of(digits)
                cells.append(1 if picture[y * width + x] > 125 else 0)
        best = min(range(10), key=lambda g: sum(a != b for a, b in zip(cells, GLYPHS[g])))
        if sum(a != b for a, b in zip(cells, GLYPHS[best])) > 1:
            break
        digits.append(best)
    return number_of(digits)


def number_of(digits):
    return int("".join(map(str, digits))) if digits else None


def mean_luma(picture, width, height):
    points = [picture[(height * j // 9) * width + width * i // 16] for j in range(1, 9) for i in range(1, 16)]
    return sum(points) / len(points)


def click_times(path):
    """The time of every click by the stamps of the sound frames that hold it (a player's view: a
    frame stamped early or late moves its click with it). av_sync.click_times counts samples from
    the first frame instead, which hides a recording's wrong sound stamps."""
    info_path = path + ".ashowinfo"
    with open(info_path, "w") as info:
        raw = subprocess.run(["ffmpeg", "-nostdin", "-nostats", "-v", "info", "-copyts", "-i", path,
                              "-map", "0:a:0", "-af", "ashowinfo", "-ac", "1", "-f", "s16le", "pipe:1"],
                             stdout=subprocess.PIPE, stderr=info).stdout
    frames = []
    with open(info_path, errors="replace") as info:
        for line in info:
            found = re.search(r"pts_time:(-?[0-9.e+-]+) .*rate:(\d+) nb_samples:(\d+)", line)
            if found:
                frames.append((float(found.group(1)), int(found.group(2)), int(found.group(3))))
    os.remove(info_path)
    samples = array.array("h")
    samples.frombytes(raw[: len(raw) // 2 * 2])
    clicks, at, last = [], 0, None
    for start, rate, count in frames:
        for i in range(at, min(at + count, len(samples))):
            if abs(samples[i]) >= av_sync.CLICK:
                time_of = start + (i - at) / rate
                if last is None or time_of - last > 0.1:
                    clicks.append(time_of)
                last = time_of
        at += count
    return clicks


def percentile(values, share):
    values = sorted(values)
    return values[min(len(values) - 1, int(share * len(values)))] if values else float("nan")


def sequence_figures(pictures, until, nominal):
    """Pictures per second of stream time, and the camera pictures repeated, skipped and sent after
    a newer one, before `until` (s), for a stream meant to run at `nominal` pictures a second."""
    shown = [(at, number) for at, number, _ in pictures if at < until]
    camera = [(at, number) for at, number in shown if number is not None]
    if len(camera) < 2 or camera[-1][0] <= camera[0][0]:
        return 0.0, 0, 0, 0
    span = camera[-1][0] - camera[0][0]
    rate = (len([1 for at, _ in shown if camera[0][0] <= at <= camera[-1][0]]) - 1) / span
    # The camera's pictures between two the stream sends: 1 at 30 fps, 2 at 15.
    step = max(1, round(CAMERA_FPS / (nominal or rate)))
    repeats = skipped = older = 0
    for (_, before), (_, after) in zip(camera, camera[1:]):
        delta = after - before
        if delta == 0:
            repeats += 1
        elif delta < 0:
            older += 1
        elif delta > step:
            skipped += round((delta - step) / step)
    return rate, repeats, skipped, older


def skews(path, pictures):
    """Click minus white picture, in s, for every white picture (the first of a run of them)."""
    flashes = av_sync.flash_times([(at, luma) for at, _, luma in pictures])
    clicks = click_times(path) if flashes else []
    return [min(clicks, key=lambda c: abs(c - flash)) - flash for flash in flashes] if clicks else []


def skew_text(values):
    if not values:
        return "%5d %6s %6s %6s" % (0, "-", "-", "-")
    absolute = [abs(v) * 1000 for v in values]
    return "%5d %6.0f %6.0f %6.0f" % (len(values), percentile(absolute, 0.5), percentile(absolute, 0.99),
                                      max(absolute))


def read_lines(path):
    if not os.path.exists(path):
        return []
    with open(path) as lines:
        return [line.split() for line in lines if line.strip()]


def first_screen_picture(pictures, pressed_pts):
    """The stream time of the first picture after `pressed_pts` that is neither camera nor white."""
    for at, number, luma in pictures:
        if at > pressed_pts and number is None and luma < av_sync.WHITE:
            return at
    return None


def side_by_side(shown, arrivals, rate):
    """How far apart the renditions are: `shown` holds each stream's camera pictures as (pts in ms,
    frame number), `arrivals` each stream's landing time at nginx (wall ms) by pts, `rate` the
    broadcast's pictures a second. Answers, for every pts that two or more streams carry (to the
    nearest period: nginx starts each recording's time at its own first tag), the camera frames
    between their pictures; for every camera frame that two or more streams show (its first picture
    in each), the ms between their landings; and per stream how long after the first rendition it
    landed each such frame."""
    numbers = {stream: {round(pts * rate / 1000.0): number for pts, number in pictures}
               for stream, pictures in shown.items()}
    by_pts = []
    for pts in set().union(*(set(n) for n in numbers.values())) if numbers else ():
        seen = [n[pts] for n in numbers.values() if pts in n]
        if len(seen) > 1:
            by_pts.append(max(seen) - min(seen))
    landed = {}
    for stream, pictures in shown.items():
        first = landed.setdefault(stream, {})
        for pts, number in pictures:
            if pts in arrivals[stream] and number not in first:
                first[number] = arrivals[stream][pts]
    by_frame, behind = [], {stream: [] for stream in shown}
    for number in set().union(*(set(f) for f in landed.values())) if landed else ():
        walls = {stream: f[number] for stream, f in landed.items() if number in f}
        if len(walls) > 1:
            earliest = min(walls.values())
            by_frame.append(max(walls.values()) - earliest)
            for stream, wall in walls.items():
                behind[stream].append(wall - earliest)
    return by_pts, by_frame, behind


def spread_text(values):
    if not values:
        return "%6d %6s %6s %6s" % (0, "-", "-", "-")
    return "%6d %6d %6d %6d" % (len(values), percentile(values, 0.5), percentile(values, 0.99), max(values))


def report(run_dir):
    events = read_lines(os.path.join(run_dir, "events"))
    marks = {}
    for name, value in read_lines(os.path.join(run_dir, "marks")):
        marks.setdefault(name, []).append(int(value))
    # The first broadcast's streams: the first three published.
    streams = []
    for parts in events:
        if parts[0] == "publish" and parts[2] not in streams and len(streams) < 3:
            streams.append(parts[2])
    arrivals = {stream: {} for stream in streams}
    closes = {}
    for parts in events:
        if parts[0] == "video" and parts[2] in arrivals:
            arrivals[parts[2]].setdefault(int(parts[3]), int(parts[1]))
        elif parts[0] == "close":
            closes.setdefault(parts[2], int(parts[1]))
    screen_ms = marks.get("screen", [None])[0]
    stop_ms = marks.get("stop", [None])[0]
    print("%-32s %6s %6s %6s %6s | %-26s | %-26s | %8s %6s" % (
        "", "", "", "", "", "skew at nginx (ms)", "skew in the recording (ms)", "SCREEN", "STOP"))
    print("%-32s %6s %6s %6s %6s | %5s %6s %6s %6s | %5s %6s %6s %6s | %8s %6s" % (
        "stream", "pics/s", "repeat", "skip", "older", "pairs", "p50", "p99", "max", "pairs", "p50", "p99", "max",
        "to pic s", "to end"))
    shown, recording_older, rates = {}, {}, []
    for stream in streams:
        path = os.path.join(run_dir, "nginx", "rec", stream + ".flv")
        pictures = read_pictures(path) if os.path.exists(path) else []
        screen_at, screen_text = None, "-"
        if screen_ms is not None and arrivals[stream]:
            landed = [pts for pts, wall in arrivals[stream].items() if wall <= screen_ms]
            screen_at = first_screen_picture(pictures, max(landed) / 1000.0 if landed else 0.0)
            screen_text = "none"
            if screen_at is not None:
                nearest = min(arrivals[stream], key=lambda pts: abs(pts - screen_at * 1000))
                screen_text = "%.2f" % ((arrivals[stream][nearest] - screen_ms) / 1000.0)
        before_screen = float("inf") if screen_at is None else screen_at
        nominal = frame_rate(path) if pictures else 0.0
        rates.extend([nominal] if nominal > 0 else [])
        rate, repeats, skipped, older = sequence_figures(pictures, before_screen, nominal)
        nginx_skews = skews(path, [p for p in pictures if p[0] < before_screen])
        shown[stream] = [(round(at * 1000), number) for at, number, _ in pictures
                         if at < before_screen and number is not None]
        lists = glob.glob(os.path.join(run_dir, "recordings", "*", stream, "archive.m3u8"))
        recorded = read_pictures(lists[0]) if lists else []
        recording_skews = skews(lists[0], recorded) if lists else []
        recording_older[stream] = sequence_figures(recorded, float("inf"), frame_rate(lists[0]))[3] if lists else 0
        stop_text = "-"
        if stop_ms is not None:
            stop_text = "%.2f" % ((closes[stream] - stop_ms) / 1000.0) if stream in closes else "open"
        print("%-32s %6.2f %6d %6d %6d | %s | %s | %8s %6s" % (
            stream, rate, repeats, skipped, older, skew_text(nginx_skews), skew_text(recording_skews),
            screen_text, stop_text))
    by_pts, by_frame, behind = side_by_side(shown, arrivals, rates[0] if rates else CAMERA_FPS)
    print("%-32s | %-27s | %9s" % ("renditions side by side", "after the first to land, ms", "older in"))
    print("%-32s | %6s %6s %6s %6s | %9s" % ("stream", "frames", "p50", "p99", "max", "recording"))
    for stream in streams:
        print("%-32s | %s | %9d" % (stream, spread_text(behind[stream]), recording_older[stream]))
    print("same pts, camera frames apart:   %s (pts, p50, p99, max)" % spread_text(by_pts))
    print("same camera frame, landed apart: %s (frames, p50, p99, max ms)" % spread_text(by_frame))
    for name, label in (("quit-live", "SIGINT to exit while live"), ("quit-after-stop", "SIGINT to exit after STOP")):
        if name in marks:
            print("%s: %s s" % (label, " ".join("%.2f" % (v / 1000.0) for v in marks[name])))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "watch":
        watch(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "report":
        report(sys.argv[2])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
