#!/usr/bin/env bash
# Builds the streaming box decoders' fuzz target with clang (libFuzzer + AddressSanitizer + UBSan)
# and runs it for a bounded time, seeded with a short H.264 and AAC stream made by ffmpeg.
# Usage: tests/h264vsofts/fuzz/run.sh [seconds, default 60]. Exits non-zero on a finding.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz-h264vsofts}"
FUZZ_SECONDS="${1:-60}"
. "$root/tests/support/fuzz/libfuzzer.sh"
command -v ffmpeg >/dev/null || { echo "run.sh: ffmpeg is missing: install the Debian package ffmpeg"; exit 2; }
fuzz_build DecoderFuzzer

python3 - "$out" <<'PY'
import subprocess, sys
out = sys.argv[1]
h264 = subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30", "-frames:v", "3",
                       "-c:v", "libx264", "-f", "h264", "-"], check=True, capture_output=True).stdout
units = [u.lstrip(b"\0") for u in h264.split(b"\0\0\1") if u.strip(b"\0")]
with open(out + "/corpus/h264", "wb") as f:
    f.write(b"\3" + b"".join(len(u).to_bytes(2, "big") + u for u in units))
# The same units as one encoded frame each, behind 4-byte lengths.
with open(out + "/corpus/frames", "wb") as f:
    frames = [len(u).to_bytes(4, "big") + u for u in units]
    f.write(b"\4" + b"".join(len(x).to_bytes(2, "big") + x for x in frames))
aac = subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.1", "-c:a", "aac",
                      "-f", "adts", "-"], check=True, capture_output=True).stdout
with open(out + "/corpus/aac", "wb") as f:
    f.write(b"\0" + len(aac[:1500]).to_bytes(2, "big") + aac[:1500])
PY

"$out/DecoderFuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=20 -rss_limit_mb=4096 \
  -close_fd_mask=1 "$out/corpus"
