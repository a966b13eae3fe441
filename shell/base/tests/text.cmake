# The reference pictures live in the source tree; libpng reads them back.
find_package(PNG REQUIRED)
target_link_libraries(shell_base_text_test PRIVATE PNG::PNG)
target_compile_definitions(shell_base_text_test PRIVATE SHELL_BASE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
