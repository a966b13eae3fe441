// The forecast partner's answers, from the forecast file (forecast_file.h): a place's weather by
// its location code, and the nearest place's weather for a position.
#pragma once

#include <string>

#include "forecast_file.h"
#include "web_server.h"

namespace standin {

// ?ac=ACCESS&locCode=CODE
WebReply ForecastByLocationCode(const WebRequest& request);
// ?ac=ACCESS&lat=DEGREES&lon=DEGREES
WebReply ForecastByPosition(const WebRequest& request);

// The answer document for a place, its first day named by weekday (0 Sunday to 6 Saturday).
std::string ForecastDocument(const ForecastPlace& place, int weekday);

}  // namespace standin
