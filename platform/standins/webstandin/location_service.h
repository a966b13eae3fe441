// The location server that the location kit "CLL0:" asks: a cell's position from its cell table,
// and the places near a position from its gazetteer, named in the asked language. Its files, below
// <root>/standins/, are read for every request:
//   location.txt          "mode normal | slow SECONDS | error STATUS | cut | down"
//   location-cells.txt    "MCC MNC LAC CELL LATITUDE LONGITUDE ACCURACY" lines
//   location-places.txt   "place LAT LON CC ADMIN LOCALITY STREET", "country CC ENGLISH" and
//                         "name LANG ENGLISH LOCAL" lines, tab-separated (English names)
#pragma once

#include <string>

#include "web_server.h"

namespace standin {

// ?mcc=&mnc=&lac=&cell= : "LATITUDE LONGITUDE ACCURACY", 404 for a cell the table lacks.
WebReply CellPosition(const WebRequest& request);
// ?lat=&lon=&lang=&max= : one line a place, nearest first (at most `max`, within 30 km):
// "LAT<TAB>LON<TAB>CC<TAB>COUNTRY<TAB>ADMIN<TAB>LOCALITY<TAB>STREET". In a language the gazetteer
// has no names in, only the position and the country code.
WebReply PlacesNear(const WebRequest& request);

}  // namespace standin
