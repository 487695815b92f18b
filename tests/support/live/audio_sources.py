"""The program's stored audio sources ("audio_devices"), written as it writes them: a count, the
records' size, then per source mute, mono (a byte each), its id (int32), its volume (double) and its
key (int32 length, then the bytes), all little-endian; scrambled byte by byte into 32-bit words and
encoded in the program's base64 alphabet."""

import struct

BIT_CODE = [[0,1,2,3,4,5,6,7],[7,6,5,4,3,2,1,0],[1,3,5,7,0,2,4,6],[6,4,2,0,7,5,3,1],
            [2,5,0,7,4,1,6,3],[3,0,6,1,5,7,2,4],[4,7,1,6,2,0,5,3],[5,2,7,0,6,3,1,4]]
POS_BIT_CODE = [0x5A5A, 0x33CC, 0xF00F, 0x6969]
ARITHMETIC_CODE = [3, 7, 11, 13, 29, 37, 61, 101, 151, 251]
ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-"

def scramble(data):
    out, previous = bytearray(), 0
    for n, byte in enumerate(data):
        d = (n * 5 + 3) % 8
        rows, check = BIT_CODE[d], BIT_CODE[(d + 3) % 8]
        positions, multiplier = POS_BIT_CODE[(n * 3 + 1) % 4], ARITHMETIC_CODE[(n * 7 + 2) % 10]
        word, taken, clear = 0, 0, 0
        for flag in range(16):
            if (positions >> flag) & 1:
                bit = (byte >> rows[taken]) & 1
                taken += 1
            else:
                bit = ((byte >> check[clear]) & 1) ^ ((byte >> rows[clear]) & 1)
                clear += 1
            word |= bit << flag
        out += struct.pack("<I", ((word ^ previous) * multiplier) & 0xFFFFFFFF)
        previous = word
    return bytes(out)

def base64(data):
    code = ""
    for i in range(0, len(data) - len(data) % 3, 3):
        group = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2]
        code += "".join(ALPHABET[(group >> s) & 63] for s in (18, 12, 6, 0))
    rest = len(data) % 3
    if rest:
        group = data[len(data) - rest] << 16
        if rest == 2:
            group |= data[len(data) - 1] << 8
        code += ALPHABET[(group >> 18) & 63] + ALPHABET[(group >> 12) & 63]
        code += (ALPHABET[(group >> 6) & 63] if rest == 2 else "=") + "="
    return code

def audio_sources(keys):
    """The setting naming each key as a source, ids from 0, unity volume, neither muted nor mono."""
    records = b""
    for n, key in enumerate(keys):
        k = key.encode()
        records += struct.pack("<BBidi", 0, 0, n, 1.0, len(k)) + k
    return base64(scramble(struct.pack("<ii", len(keys), len(records)) + records))
