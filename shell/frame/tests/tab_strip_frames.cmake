# The tests write their pictures with libpng; the program carries the strip's strings.
find_package(PNG REQUIRED)
set(test_needs_program OFF)
set(test_libraries PNG::PNG)
set(test_resources ${CMAKE_CURRENT_LIST_DIR}/tab_strip.rc)
