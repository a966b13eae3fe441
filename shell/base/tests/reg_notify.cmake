# The other process of the notification tests: writes the watched value.
add_executable(shell_reg_notify_child ${CMAKE_CURRENT_SOURCE_DIR}/tests/reg_notify_child.cpp)
handset_program(shell_reg_notify_child ShellRegNotifyChild.exe)
add_dependencies(shell_base_reg_notify_test shell_reg_notify_child)
