/*
 * Holds the table from request path to handler and searches it by exact comparison, case included.
 * The table is built on first use and not changed afterwards, so a returned route pointer stays
 * valid.
 */
#include "routes.h"

#include "forecast_service.h"
#include "location_service.h"

namespace standin {

const std::vector<Route>& Routes() {
    static const std::vector<Route> routes = {
        // The forecast partner.
        {"/widget/qor/forecast-data_v3.asp", ForecastByLocationCode},
        {"/widget/qor/lat-lon-search.asp", ForecastByPosition},
        // The location kit's server.
        {"/cll/cell", CellPosition},
        {"/cll/places", PlacesNear},
    };
    return routes;
}

const Route* FindRoute(const std::string& path) {
    for (const Route& route : Routes()) {
        if (path == route.path) return &route;
    }
    return nullptr;
}

}  // namespace standin
