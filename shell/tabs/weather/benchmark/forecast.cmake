# The anchor parses with libxml2 directly.
if(NOT TARGET PkgConfig::WEATHER_BENCH_LIBXML2)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(WEATHER_BENCH_LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
endif()
target_link_libraries(shell_weather_forecast_benchmark PRIVATE PkgConfig::WEATHER_BENCH_LIBXML2)
