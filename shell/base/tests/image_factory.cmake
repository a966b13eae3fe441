# The tests write their pictures with libpng.
find_package(PNG REQUIRED)
target_link_libraries(shell_base_image_factory_test PRIVATE PNG::PNG)
