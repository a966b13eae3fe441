"""The phone's ringtones, synthesised: eleven in "\\Windows\\Rings" and one in "\\My Documents\\My
Ringtones", as WAV, MP3 and Ogg Vorbis, written through libsndfile. Each is a short pattern of
notes with their overtones and envelopes, peaking at 0.8. The Ogg streams get a fixed serial
number (libsndfile picks a random one), so that a second run writes the same bytes.
"""

import ctypes
import math
import os
import struct
import tempfile

RATE = 22050
PEAK = 0.8

SF_FORMAT = {"wav": 0x010000 | 0x0002, "mp3": 0x230000 | 0x0082, "ogg": 0x200000 | 0x0060}
SFM_WRITE = 0x20


class _Info(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def _note(name):
    semitones = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        semitones += 1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2 ** ((semitones + 12 * (octave - 4)) / 12)


# Two trills of the old bell, 1.2 s apart.
CLASSIC_RING = " ".join("%s:%.2f:.05" % ("E6" if i % 2 == 0 else "G6", burst * 1.2 + i * 0.05)
                        for burst in range(2) for i in range(16))

# name, folder, format, (note, start s, length s) ..., timbre (overtone weights), decay per second
TONES = [
    ("Aurora", "Rings", "wav", "C5:0:.3 E5:.3:.3 G5:.6:.3 C6:.9:.6", (1, .5, .25), 3.0),
    ("Beacon", "Rings", "mp3", "A5:0:.15 A5:.25:.15 A5:.5:.15 E5:.9:.5", (1, .3), 4.0),
    ("Chime", "Rings", "ogg", "E6:0:.8 C6:.4:.8 D6:.8:.8 G5:1.2:1.0", (1, .0, .4, .0, .2), 2.0),
    ("Classic Ring", "Rings", "wav", CLASSIC_RING, (1, .6, .3), 0.5),
    ("Daybreak", "Rings", "mp3", "G4:0:.4 B4:.4:.4 D5:.8:.4 G5:1.2:.8", (1, .4, .2, .1), 1.5),
    ("Echo", "Rings", "ogg", "D5:0:.5 D5:.6:.4 D5:1.1:.3 D5:1.5:.2", (1, .2), 5.0),
    ("Glass", "Rings", "wav", "B6:0:.6 F#6:.3:.6 B6:.6:.6", (1, .0, .0, .3), 4.5),
    ("Marimba", "Rings", "mp3", "C5:0:.2 D5:.2:.2 E5:.4:.2 G5:.6:.2 E5:.8:.2 C5:1.0:.4", (1, .0, .0, .0, .15), 7.0),
    ("Pulse", "Rings", "ogg", "A4:0:.1 A4:.2:.1 A4:.4:.1 A4:.6:.1 C5:.8:.1 C5:1.0:.1", (1, .7, .5, .3), 2.0),
    ("Ripple", "Rings", "wav", "F5:0:.25 A5:.12:.25 C6:.24:.25 F6:.36:.5", (1, .3), 3.5),
    ("Sonar", "Rings", "mp3", "E5:0:1.0 E5:1.2:1.0", (1, .1), 2.5),
    ("My Melody", "My Ringtones", "ogg", "G5:0:.25 E5:.25:.25 G5:.5:.25 A5:.75:.25 G5:1:.5 E5:1.5:.5",
     (1, .5, .2), 2.0),
]


def _samples(pattern, timbre, decay):
    notes = []
    for item in pattern.split():
        name, start, length = item.split(":")
        notes.append((_note(name), float(start), float(length)))
    total = max(s + n for _, s, n in notes) + 0.15
    frames = int(total * RATE)
    out = [0.0] * frames
    for freq, start, length in notes:
        first = int(start * RATE)
        count = int((length + 0.12) * RATE)
        for i in range(count):
            t = i / RATE
            attack = min(1.0, t / 0.008)
            release = min(1.0, max(0.0, (length + 0.12 - t) / 0.12))
            env = attack * release * math.exp(-decay * t)
            v = sum(w * math.sin(2 * math.pi * freq * (k + 1) * t) for k, w in enumerate(timbre) if w)
            if first + i < frames:
                out[first + i] += env * v
    top = max(abs(v) for v in out) or 1.0
    # Quantised to 16 bits first, so that every encoder gets the same input on every machine.
    return [round(v / top * PEAK * 32767) / 32768 for v in out]


def _crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table


_CRC = _crc_table()


def _fix_ogg_serial(data, serial=0x50524C41):
    """Every page gets the same serial number and its checksum again."""
    out = bytearray(data)
    at = 0
    while at + 27 <= len(out) and out[at:at + 4] == b"OggS":
        segments = out[at + 26]
        size = 27 + segments + sum(out[at + 27:at + 27 + segments])
        struct.pack_into("<I", out, at + 14, serial)
        struct.pack_into("<I", out, at + 22, 0)
        crc = 0
        for b in out[at:at + size]:
            crc = ((crc << 8) & 0xFFFFFFFF) ^ _CRC[((crc >> 24) & 0xFF) ^ b]
        struct.pack_into("<I", out, at + 22, crc)
        at += size
    return bytes(out)


def _encode(samples, kind):
    lib = ctypes.CDLL("libsndfile.so.1")
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(_Info)]
    lib.sf_writef_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float), ctypes.c_int64]
    lib.sf_close.argtypes = [ctypes.c_void_p]
    lib.sf_command.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "tone." + kind)
        info = _Info(0, RATE, 1, SF_FORMAT[kind], 0, 0)
        handle = lib.sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
        if not handle:
            raise RuntimeError("libsndfile cannot write " + kind)
        buffer = (ctypes.c_float * len(samples))(*samples)
        lib.sf_writef_float(handle, buffer, len(samples))
        lib.sf_close(handle)
        with open(path, "rb") as f:
            data = f.read()
    return _fix_ogg_serial(data) if kind == "ogg" else data


def generate(out):
    for name, folder, kind, pattern, timbre, decay in TONES:
        where = "\\Windows\\Rings\\" if folder == "Rings" else "\\My Documents\\My Ringtones\\"
        out.write_bytes(where + name + "." + kind, _encode(_samples(pattern, timbre, decay), kind))
