# The fetcher's geo access goes through the home tests' geo library; the time zone starts Meridel.
target_include_directories(shell_weather_current_weather_test PRIVATE ${PROJECT_SOURCE_DIR}/shell/tabs/home/tests)
add_dependencies(shell_weather_current_weather_test home_test_geo_service standin_Meridel)
