# The test program carries a version resource of its own.
set(test_needs_program OFF)
set(test_resources ${CMAKE_CURRENT_LIST_DIR}/list_view.rc)
