# The shell on a thread of the test, with the programs it starts or messages; the shell library's
# wallpaper changes its background.
set(test_needs_program ON)
set(test_resources ${CMAKE_CURRENT_LIST_DIR}/../Pelara2D.rc)
set(test_dependencies standin_device_color standin_cprog standin_HHTaskBar standin_Qor_HPrf standin_peghelp)
