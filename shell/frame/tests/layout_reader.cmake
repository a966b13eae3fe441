set(test_needs_program ON)
set(test_dependencies standin_device_color)
