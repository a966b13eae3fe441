# The string resources that CStr(UINT) loads.
handset_resources(shell_base_strings_test ${CMAKE_CURRENT_LIST_DIR}/strings.rc)
