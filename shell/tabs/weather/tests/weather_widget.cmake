# The tab's tests read its strings and the ones it shares with the frame and the home tab.
find_package(PNG REQUIRED)
target_link_libraries(shell_weather_weather_widget_test PRIVATE PNG::PNG)
handset_resources(shell_weather_weather_widget_test ${CMAKE_CURRENT_SOURCE_DIR}/weather.rc)
handset_resources(shell_weather_weather_widget_test ${PROJECT_SOURCE_DIR}/shell/tabs/home/home.rc)
handset_resources(shell_weather_weather_widget_test ${PROJECT_SOURCE_DIR}/shell/frame/Pelara2D.rc)
