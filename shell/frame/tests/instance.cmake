# The shell as programs of the handset.
set(test_needs_program ON)
set(test_resources ${CMAKE_CURRENT_LIST_DIR}/../Pelara2D.rc)
set(test_dependencies Pelara2D Pelara2DTest standin_device_color standin_HHTaskBar standin_Qor_HPrf)
