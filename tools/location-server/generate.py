#!/usr/bin/env python3
"""The location server's gazetteer and cell table, device/standins/location-places.txt and
location-cells.txt, from the weather tab's real cities (tools/imagegen/weather_cities.txt) and the
country and region names of Debian's iso-codes (package iso-codes: ISO 3166-1 and 3166-2) in every
language it has.

    tools/location-server/generate.py [--check]

Admin areas are the project's own where it names them, else the city itself; streets are made up
from the city's number. Taiwan's places have no country name, as the phone's kit gives them. Each
country's first city gets a cell: its real mobile country code where the table below has one,
else the test code 001 with the country's number as the area. With --check nothing is written; the
exit code says whether the committed files are current.
"""

import gettext
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CITIES = os.path.join(ROOT, "tools", "imagegen", "weather_cities.txt")
PLACES = os.path.join(ROOT, "device", "standins", "location-places.txt")
CELLS = os.path.join(ROOT, "device", "standins", "location-cells.txt")
ISO_JSON = "/usr/share/iso-codes/json/iso_3166-1.json"
ISO_REGIONS_JSON = "/usr/share/iso-codes/json/iso_3166-2.json"
LOCALES = "/usr/share/locale"

# Admin areas the project names; the others are the city itself.
ADMIN = {
    "Munich": "Bavaria", "Nuremberg": "Bavaria", "Frankfurt": "Hesse", "Cologne": "North Rhine-Westphalia",
    "Düsseldorf": "North Rhine-Westphalia", "Stuttgart": "Baden-Württemberg", "Dresden": "Saxony",
    "Leipzig": "Saxony", "Hanover": "Lower Saxony", "Taipei": "Taipei City", "Kaohsiung": "Kaohsiung City",
    "Taichung": "Taichung City", "Hong Kong": "Hong Kong Island", "New York": "New York",
    "Los Angeles": "California", "San Francisco": "California", "Chicago": "Illinois", "Seattle": "Washington",
    "Boston": "Massachusetts", "Miami": "Florida", "Houston": "Texas", "Dallas": "Texas", "Paris": "Île-de-France",
    "Lyon": "Auvergne-Rhône-Alpes", "Marseille": "Provence-Alpes-Côte d'Azur", "London": "England",
    "Manchester": "England", "Edinburgh": "Scotland", "Tokyo": "Tokyo", "Osaka": "Osaka", "Kyoto": "Kyoto",
    "Sydney": "New South Wales", "Melbourne": "Victoria", "Toronto": "Ontario", "Vancouver": "British Columbia",
    "Montreal": "Quebec", "Shanghai": "Shanghai", "Beijing": "Beijing", "Mumbai": "Maharashtra",
}

# The ISO 3166-2 subdivisions of the admin areas whose English name is not iso-codes' own.
REGION_CODES = {
    "Beijing": "CN-BJ", "Shanghai": "CN-SH", "Hesse": "DE-HE", "Lower Saxony": "DE-NI",
    "North Rhine-Westphalia": "DE-NW", "Saxony": "DE-SN", "Provence-Alpes-Côte d'Azur": "FR-PAC",
    "Maharashtra": "IN-MH", "Kaohsiung City": "TW-KHH", "Taichung City": "TW-TXG", "Taipei City": "TW-TPE",
}

# ISO 3166-2 names its subdivisions in the country's language: these languages take them as they
# stand; the others take only what their catalogue translates.
NAMED_IN = {"DE": "de", "FR": "fr"}

# City and admin names written for the project in four languages (the others keep English).
NAMES = {
    "de": {"Munich": "München", "Cologne": "Köln", "Nuremberg": "Nürnberg", "Hanover": "Hannover",
           "Bavaria": "Bayern", "Hesse": "Hessen", "Saxony": "Sachsen", "Lower Saxony": "Niedersachsen",
           "North Rhine-Westphalia": "Nordrhein-Westfalen", "Vienna": "Wien", "Rome": "Rom",
           "Milan": "Mailand", "Venice": "Venedig", "Lisbon": "Lissabon", "Prague": "Prag",
           "Warsaw": "Warschau", "Moscow": "Moskau", "Copenhagen": "Kopenhagen", "Brussels": "Brüssel",
           "Athens": "Athen", "Geneva": "Genf", "Zurich": "Zürich", "Beijing": "Peking", "England": "England",
           "Scotland": "Schottland", "California": "Kalifornien", "Hong Kong": "Hongkong", "Cairo": "Kairo"},
    "fr": {"Munich": "Munich", "Cologne": "Cologne", "London": "Londres", "Vienna": "Vienne",
           "Bavaria": "Bavière", "Hesse": "Hesse", "Saxony": "Saxe", "Lower Saxony": "Basse-Saxe",
           "North Rhine-Westphalia": "Rhénanie-du-Nord-Westphalie", "Rome": "Rome", "Milan": "Milan",
           "Venice": "Venise", "Lisbon": "Lisbonne", "Prague": "Prague", "Warsaw": "Varsovie",
           "Moscow": "Moscou", "Copenhagen": "Copenhague", "Brussels": "Bruxelles", "Athens": "Athènes",
           "Geneva": "Genève", "Beijing": "Pékin", "England": "Angleterre", "Scotland": "Écosse",
           "California": "Californie", "Edinburgh": "Édimbourg", "Cairo": "Le Caire"},
    "ja": {"Tokyo": "東京", "Osaka": "大阪", "Kyoto": "京都", "Berlin": "ベルリン", "Munich": "ミュンヘン",
           "Paris": "パリ", "London": "ロンドン", "New York": "ニューヨーク", "Taipei": "台北",
           "Taipei City": "台北市", "Hong Kong": "香港", "Beijing": "北京", "Shanghai": "上海",
           "Seoul": "ソウル", "Sydney": "シドニー", "Rome": "ローマ", "Vienna": "ウィーン", "Bavaria": "バイエルン",
           "England": "イングランド"},
    "zh_TW": {"Taipei": "臺北", "Taipei City": "臺北市", "Kaohsiung": "高雄", "Kaohsiung City": "高雄市",
              "Taichung": "臺中", "Taichung City": "臺中市", "Hong Kong": "香港", "Hong Kong Island": "香港島",
              "Berlin": "柏林", "Munich": "慕尼黑", "Bavaria": "巴伐利亞", "Paris": "巴黎", "London": "倫敦",
              "Tokyo": "東京", "Osaka": "大阪", "Beijing": "北京", "Shanghai": "上海", "New York": "紐約",
              "Seoul": "首爾", "Singapore": "新加坡", "Sydney": "雪梨", "England": "英格蘭"},
}

# Mobile country codes (ITU E.212) of the countries the project names.
MCC = {
    "DE": 262, "FR": 208, "GB": 234, "US": 310, "JP": 440, "TW": 466, "HK": 454, "CN": 460, "KR": 450,
    "IT": 222, "ES": 214, "CH": 228, "AT": 232, "NL": 204, "BE": 206, "DK": 238, "SE": 240, "NO": 242,
    "FI": 244, "PL": 260, "RU": 250, "UA": 255, "PT": 268, "IE": 272, "GR": 202, "RO": 226, "HU": 216,
    "CZ": 230, "SK": 231, "BG": 284, "HR": 219, "SI": 293, "RS": 220, "TR": 286, "IL": 425, "EG": 602,
    "ZA": 655, "IN": 404, "ID": 510, "MY": 502, "SG": 525, "TH": 520, "VN": 452, "PH": 515, "AU": 505,
    "NZ": 530, "CA": 302, "MX": 334, "BR": 724, "AR": 722, "CL": 730, "CO": 732, "PE": 716, "UY": 748,
}

STREETS = ["Station Road", "Market Street", "Harbour Road", "Park Avenue", "Church Street", "Bridge Street"]


def cities():
    rows = []
    with open(CITIES, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            code, name, lat, lon = line.rstrip("\n").split("\t")
            rows.append((code, name, float(lat), float(lon)))
    return rows


def country_names(codes):
    """(English names by code, [(language, English, local)]) for the codes the gazetteer has."""
    entries = {e["alpha_2"]: e for e in json.load(open(ISO_JSON, encoding="utf-8"))["3166-1"]}
    english = {}
    for code in codes:
        if code == "TW" or code not in entries:
            continue
        e = entries[code]
        english[code] = e.get("common_name", e["name"])
    translated = []
    for language in languages("iso_3166-1"):
        t = gettext.translation("iso_3166-1", LOCALES, languages=[language])
        for code in sorted(english):
            e = entries[code]
            local = t.gettext(e["common_name"]) if "common_name" in e else t.gettext(e["name"])
            if local != english[code]:
                translated.append((language, english[code], local))
    return english, translated


def languages(domain):
    return [language for language in sorted(os.listdir(LOCALES))
            if "@" not in language and os.path.exists(os.path.join(LOCALES, language, "LC_MESSAGES", domain + ".mo"))]


def region_names(admins):
    """[(language, English, local)] of the admin areas [(country code, English name)] that are ISO 3166-2
    subdivisions: found by their English name in the country, or by REGION_CODES."""
    entries = json.load(open(ISO_REGIONS_JSON, encoding="utf-8"))["3166-2"]
    english = gettext.translation("iso_3166-2", LOCALES, languages=["en"])
    found = {}
    for code, admin in admins:
        for e in entries:
            if e["code"] == REGION_CODES.get(admin) or (
                    e["code"].startswith(code + "-") and admin in (e["name"], english.gettext(e["name"]))):
                found[admin] = (e["code"][:2], e["name"])
                break
    translated = []
    for language in languages("iso_3166-2"):
        t = gettext.translation("iso_3166-2", LOCALES, languages=[language])
        for admin in sorted(found):
            country, name = found[admin]
            local = t.gettext(name)
            if local != admin and (local != name or NAMED_IN.get(country) == language):
                translated.append((language, admin, local))
    return translated


def render():
    rows = cities()
    english, translated = country_names(sorted({r[0] for r in rows}))
    regions = region_names(sorted({(r[0], ADMIN[r[1]]) for r in rows if r[1] in ADMIN}))
    places = [
        "# The location server's gazetteer (tools/location-server/generate.py), UTF-8, tab-separated.",
        "#   place LAT LON CC ADMIN LOCALITY STREET    (names in English)",
        "#   country CC ENGLISH                        a country's English name (Taiwan has none)",
        "#   name LANG ENGLISH LOCAL                   a country, region or city name in a language",
    ]
    for number, (code, name, lat, lon) in enumerate(rows):
        street = f"{STREETS[number % len(STREETS)]} {number % 97 + 1}"
        places.append(f"place\t{lat:.4f}\t{lon:.4f}\t{code}\t{ADMIN.get(name, name)}\t{name}\t{street}")
    for code in sorted(english):
        places.append(f"country\t{code}\t{english[code]}")
    for language, words in sorted(NAMES.items()):
        for word, local in sorted(words.items()):
            places.append(f"name\t{language}\t{word}\t{local}")
    seen = set()
    for language, word, local in translated + regions:
        if word not in NAMES.get(language, {}) and (language, word) not in seen:
            seen.add((language, word))
            places.append(f"name\t{language}\t{word}\t{local}")
    # English is a language the server knows even where no name differs.
    places.append("name\ten\tGermany\tGermany")

    cells = ["# The location server's cell table (tools/location-server/generate.py; handset geo cell adds):",
             "# MCC MNC LAC CELL LATITUDE LONGITUDE ACCURACY(m); each country's first city, Berlin first."]
    seen = {}
    berlin = next(r for r in rows if r[1] == "Berlin")
    ordered = [berlin] + [r for r in rows if r is not berlin]
    for code, name, lat, lon in ordered:
        if code in seen:
            continue
        seen[code] = len(seen) + 1
        mcc = MCC.get(code, 1)
        lac = 1000 if mcc != 1 else seen[code]
        cells.append(f"{mcc} 1 {lac} {10000 + seen[code]} {lat:.4f} {lon:.4f} 800")
    return "\n".join(places) + "\n", "\n".join(cells) + "\n"


def main(argv):
    places, cells = render()
    if "--check" in argv:
        current = all(os.path.exists(p) and open(p, encoding="utf-8").read() == t
                      for p, t in ((PLACES, places), (CELLS, cells)))
        return 0 if current else 1
    for path, text in ((PLACES, places), (CELLS, cells)):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
