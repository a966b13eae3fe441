// The web stand-in's routes: each request path it answers and the function that answers it. A
// service of the handset that the system reaches over HTTP adds its paths to the table in
// routes.cpp and its handlers beside them.
#pragma once

#include <vector>

#include "web_server.h"

namespace standin {

using RouteHandler = WebReply (*)(const WebRequest& request);

struct Route {
    const char* path;
    RouteHandler handle;
};

const std::vector<Route>& Routes();
// The route of a path; null when there is none.
const Route* FindRoute(const std::string& path);

}  // namespace standin
