"""The weather tab's city file and the forecast stand-in's places, from weather_cities.txt.

Every city gets a location code of its own making (its country code and its number in that country),
the same in both files. The stand-in's weather is made up but plausible for the place and a northern
winter: a mean from the latitude, a seasonal swing, and a seeded wobble per city and day, so a second
run writes the same bytes.
"""

import os
import random
from xml.sax.saxutils import quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))

COUNTRIES = {
    "AE": "United Arab Emirates", "AF": "Afghanistan", "AL": "Albania", "AM": "Armenia", "AO": "Angola",
    "AR": "Argentina", "AT": "Austria", "AU": "Australia", "AZ": "Azerbaijan", "BA": "Bosnia and Herzegovina",
    "BD": "Bangladesh", "BE": "Belgium", "BG": "Bulgaria", "BH": "Bahrain", "BO": "Bolivia", "BR": "Brazil",
    "BY": "Belarus", "CA": "Canada", "CH": "Switzerland", "CL": "Chile", "CM": "Cameroon", "CN": "China",
    "CO": "Colombia", "CR": "Costa Rica", "CU": "Cuba", "CY": "Cyprus", "CZ": "Czech Republic",
    "DE": "Germany", "DK": "Denmark", "DO": "Dominican Republic", "DZ": "Algeria", "EC": "Ecuador",
    "EE": "Estonia", "EG": "Egypt", "ES": "Spain", "ET": "Ethiopia", "FI": "Finland", "FR": "France",
    "GB": "United Kingdom", "GE": "Georgia", "GH": "Ghana", "GR": "Greece", "GT": "Guatemala",
    "HK": "Hong Kong", "HR": "Croatia", "HU": "Hungary", "ID": "Indonesia", "IE": "Ireland", "IL": "Israel",
    "IN": "India", "IQ": "Iraq", "IR": "Iran", "IS": "Iceland", "IT": "Italy", "JM": "Jamaica", "JO": "Jordan",
    "JP": "Japan", "KE": "Kenya", "KH": "Cambodia", "KR": "South Korea", "KW": "Kuwait", "KZ": "Kazakhstan",
    "LB": "Lebanon", "LK": "Sri Lanka", "LT": "Lithuania", "LU": "Luxembourg", "LV": "Latvia",
    "MA": "Morocco", "MM": "Myanmar", "MO": "Macau", "MT": "Malta", "MX": "Mexico", "MY": "Malaysia",
    "MZ": "Mozambique", "NG": "Nigeria", "NL": "Netherlands", "NO": "Norway", "NP": "Nepal",
    "NZ": "New Zealand", "OM": "Oman", "PA": "Panama", "PE": "Peru", "PH": "Philippines", "PK": "Pakistan",
    "PL": "Poland", "PR": "Puerto Rico", "PT": "Portugal", "PY": "Paraguay", "QA": "Qatar", "RO": "Romania",
    "RS": "Serbia", "RU": "Russia", "SA": "Saudi Arabia", "SE": "Sweden", "SG": "Singapore", "SI": "Slovenia",
    "SK": "Slovakia", "SN": "Senegal", "SV": "El Salvador", "TH": "Thailand", "TN": "Tunisia", "TR": "Turkey",
    "TW": "Taiwan", "TZ": "Tanzania", "UA": "Ukraine", "UG": "Uganda", "US": "United States",
    "UY": "Uruguay", "UZ": "Uzbekistan", "VE": "Venezuela", "VN": "Vietnam", "ZA": "South Africa",
    "ZM": "Zambia", "ZW": "Zimbabwe",
}

# Condition codes by how cold the day is: clear to overcast, fog, showers and storms, snow and sleet.
COLD_ICONS = [1, 2, 3, 6, 7, 8, 19, 22, 22, 29]
MILD_ICONS = [1, 2, 3, 4, 6, 7, 8, 11, 12, 13, 18]
WARM_ICONS = [1, 1, 2, 3, 4, 6, 12, 14, 15]


def cities():
    """(code, name, country, latitude, longitude) in file order."""
    numbers = {}
    out = []
    with open(os.path.join(HERE, "weather_cities.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            iso, name, lat, lon = line.split("\t")
            numbers[iso] = numbers.get(iso, 0) + 1
            out.append(("%s%04d" % (iso, numbers[iso] * 7 + 1000), name, COUNTRIES[iso], float(lat), float(lon)))
    return out


def icon_for(rng, temp):
    return rng.choice(COLD_ICONS if temp <= 34 else MILD_ICONS if temp <= 62 else WARM_ICONS)


def weather(code, lat):
    """Current temperature and icon, and five (icon, high, low) days, in Fahrenheit."""
    rng = random.Random(code)
    mean = 81 - 0.011 * lat * lat
    swing = 0.3 * abs(lat)
    mean += -0.9 * swing if lat > 0 else 0.7 * swing
    temp = round(mean + rng.uniform(-5, 5))
    days = []
    level = temp
    for _ in range(5):
        high = level + rng.randint(2, 7)
        low = high - rng.randint(8, 16)
        days.append((icon_for(rng, high), high, low))
        level += rng.randint(-4, 4)
    return temp, icon_for(rng, temp), days


def city_file(rows):
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- The cities the forecast partner knows, with their location codes. -->",
             "<cities>"]
    for code, name, country, _, _ in rows:
        lines.append("  <city name=%s land=%s loca=%s/>" % (quoteattr(name), quoteattr(country), quoteattr(code)))
    lines.append("</cities>")
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def forecast_file(rows):
    lines = ["# The forecast stand-in's places: place CODE NAME LAT LON TEMP ICON and ICON/HIGH/LOW",
             "# for five days, fields separated by tabs; temperatures in Fahrenheit. Made by",
             "# tools/imagegen/weather_cities.py; `handset forecast` edits a handset's copy.",
             "access\tQm7vXe4L",
             "mode\tnormal"]
    for code, name, _, lat, lon in rows:
        temp, icon, days = weather(code, lat)
        fields = ["place", code, name, "%.4f" % lat, "%.4f" % lon, str(temp), str(icon)]
        fields += ["%d/%d/%d" % day for day in days]
        lines.append("\t".join(fields))
    return ("\n".join(lines) + "\n").encode("utf-8")


def generate(out):
    rows = cities()
    out.write_bytes("\\Windows\\QH_0409_WeatherCities.xml", city_file(rows))
    out.write_image_file("standins/forecast.txt", forecast_file(rows))
