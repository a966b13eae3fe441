#!/usr/bin/env python3
"""NMEA 0183 logs of the default image, device/gps/, for `handset gps replay FILE [--loop]`:

    berlin-walk.nmea   a walk from the Brandenburg Gate along Unter den Linden to the Lustgarten,
                       1.4 m/s, a 3D fix with eight satellites, one epoch a second
    cold-start.nmea    a receiver switched on at Alexanderplatz: nothing in view, then satellites
                       rising one after another, a 2D fix once four are strong, 3D with the fifth

    tools/gps-logs/generate.py [--check]

Written for the project: positions, satellites and times are computed here, deterministically.
With --check nothing is written; the exit code says whether the committed logs are current.
"""

import math
import os
import sys
from datetime import datetime, timedelta, timezone

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "device", "gps")
START = datetime(2026, 6, 2, 9, 0, 0, tzinfo=timezone.utc)
METRES_PER_DEGREE = 111320.0

# The walk's corners: the Brandenburg Gate, Unter den Linden past Friedrichstrasse and the
# Bebelplatz, the Schlossbruecke, the Lustgarten.
WALK = [(52.516275, 13.377704), (52.516900, 13.388800), (52.517050, 13.393700), (52.517470, 13.398600),
        (52.518700, 13.400300)]
WALK_SPEED = 1.4  # metres a second
BERLIN_ALTITUDE = 38.0
GEOID = 39.5
ALEXANDERPLATZ = (52.521900, 13.413200)

# PRN, elevation and azimuth at the start (degrees), drifting slowly as the sky turns.
SKY = [(2, 67, 45), (5, 41, 118), (7, 29, 203), (9, 55, 287), (13, 18, 330), (16, 34, 12), (21, 12, 160),
       (26, 47, 250)]


def sentence(body):
    check = 0
    for c in body.encode("ascii"):
        check ^= c
    return "$%s*%02X\r\n" % (body, check)


def angle(degrees, digits, positive, negative):
    magnitude = abs(degrees)
    whole = int(magnitude)
    minutes = (magnitude - whole) * 60
    if minutes >= 59.999995:
        whole, minutes = whole + 1, 0.0
    return "%0*d%08.5f,%s" % (digits, whole, minutes, negative if degrees < 0 else positive)


def clock(t):
    return t.strftime("%H%M%S.00")


def date(t):
    return t.strftime("%d%m%y")


def gsv(sky):
    """sky: [(prn, elevation, azimuth, snr or None)]."""
    messages = max(1, (len(sky) + 3) // 4)
    out = ""
    for m in range(messages):
        body = "GPGSV,%d,%d,%02d" % (messages, m + 1, len(sky))
        for prn, elevation, azimuth, snr in sky[m * 4:m * 4 + 4]:
            body += ",%02d,%02d,%03d," % (prn, elevation, azimuth) + ("%02d" % snr if snr is not None else "")
        out += sentence(body)
    return out


def gsa(mode, used, dops):
    fields = ["%02d" % prn for prn in used[:12]] + [""] * (12 - min(12, len(used)))
    tail = ",".join(dops) if mode > 1 else ",,"
    return sentence("GPGSA,A,%d,%s,%s" % (mode, ",".join(fields), tail))


def fix_epoch(t, lat, lon, altitude, sky, used, speed_knots, course, dops=("1.6", "0.9", "1.3")):
    position = angle(lat, 2, "N", "S") + "," + angle(lon, 3, "E", "W")
    height = "%.1f,M,%.1f,M" % (altitude, GEOID) if altitude is not None else ",M,,M"
    return (sentence("GPGGA,%s,%s,1,%02d,%s,%s,," % (clock(t), position, len(used), dops[1], height)) +
            gsa(3 if altitude is not None else 2, used, dops) + gsv(sky) +
            sentence("GPRMC,%s,A,%s,%.1f,%.1f,%s,,,A" % (clock(t), position, speed_knots, course, date(t))))


def nofix_epoch(t, sky):
    return (sentence("GPGGA,%s,,,,,0,00,,,M,,M,," % clock(t)) + gsa(1, [], ()) + gsv(sky) +
            sentence("GPRMC,%s,V,,,,,,,%s,,,N" % (clock(t), date(t))))


def walk():
    legs = []
    for (a_lat, a_lon), (b_lat, b_lon) in zip(WALK, WALK[1:]):
        north = (b_lat - a_lat) * METRES_PER_DEGREE
        east = (b_lon - a_lon) * METRES_PER_DEGREE * math.cos(math.radians(a_lat))
        legs.append((a_lat, a_lon, b_lat, b_lon, math.hypot(north, east),
                     math.degrees(math.atan2(east, north)) % 360))
    total = sum(leg[4] for leg in legs)
    text = ""
    for second in range(int(total / WALK_SPEED) + 1):
        t = START + timedelta(seconds=second)
        gone = min(second * WALK_SPEED, total)
        for a_lat, a_lon, b_lat, b_lon, length, course in legs:
            if gone <= length or length == legs[-1][4]:
                share = min(1.0, gone / length)
                lat, lon = a_lat + (b_lat - a_lat) * share, a_lon + (b_lon - a_lon) * share
                break
            gone -= length
        # A metre or two of the receiver's own wander.
        lat += 1.2 * math.sin(second / 7.0) / METRES_PER_DEGREE
        lon += 1.0 * math.cos(second / 11.0) / (METRES_PER_DEGREE * math.cos(math.radians(lat)))
        drift = second / 240.0
        sky = [(prn, int(round(el + drift * (1 if prn % 2 else -1))), int(round(az + drift)) % 360,
                int(32 + el / 6 + 3 * math.sin(second / 5.0 + prn))) for prn, el, az in SKY]
        text += fix_epoch(t, lat, lon, BERLIN_ALTITUDE + math.sin(second / 13.0), sky, [s[0] for s in sky],
                          WALK_SPEED * 1.943844, course)
    return text


def cold_start():
    # Each satellite comes over the horizon at its second and climbs half a degree a second; its
    # signal strengthens as it climbs. Four strong ones give a 2D fix, a fifth the altitude.
    rising = [(12, 6), (15, 11), (24, 17), (29, 24), (4, 32), (18, 41), (31, 52)]
    azimuths = {12: 80, 15: 140, 24: 205, 29: 260, 4: 315, 18: 20, 31: 175}
    text = ""
    for second in range(100):
        t = START + timedelta(seconds=second)
        sky = []
        for prn, since in rising:
            if second < since:
                continue
            elevation = 1 + (second - since) // 2
            snr = None if second - since < 4 else min(45, 14 + 2 * (second - since))
            sky.append((prn, elevation, azimuths[prn], snr))
        strong = [prn for prn, elevation, azimuth, snr in sky if snr is not None and snr >= 28 and elevation >= 5]
        if len(strong) < 4:
            text += nofix_epoch(t, sky)
            continue
        lat, lon = ALEXANDERPLATZ
        altitude = BERLIN_ALTITUDE if len(strong) >= 5 else None
        dops = ("3.1", "1.8", "2.5") if len(strong) < 6 else ("1.9", "1.1", "1.5")
        text += fix_epoch(t, lat, lon, altitude, sky, strong, 0.0, 0.0, dops)
    return text


def render():
    return {"berlin-walk.nmea": walk(), "cold-start.nmea": cold_start()}


def main(argv):
    logs = render()
    if "--check" in argv:
        current = all(os.path.exists(os.path.join(OUT, name)) and
                      open(os.path.join(OUT, name), newline="", encoding="ascii").read() == text
                      for name, text in logs.items())
        return 0 if current else 1
    os.makedirs(OUT, exist_ok=True)
    for name, text in logs.items():
        with open(os.path.join(OUT, name), "w", newline="", encoding="ascii") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
