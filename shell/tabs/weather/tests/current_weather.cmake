# The fetcher's geo access goes through the geo library over the home tests' scripted geo service;
# the time zone starts Meridel.
target_include_directories(shell_weather_current_weather_test PRIVATE ${PROJECT_SOURCE_DIR}/shell/tabs/home/tests)
target_link_libraries(shell_weather_current_weather_test PRIVATE geo_test_host)
add_dependencies(shell_weather_current_weather_test QorGeoService standin_Meridel)
