set(test_needs_program ON)
set(test_resources ${CMAKE_CURRENT_LIST_DIR}/../Pelara2D.rc)
