# The test against the handset turns the phone's data links on through the phone module.
target_include_directories(shell_base_connection_mgr_test PRIVATE ${PROJECT_SOURCE_DIR}/platform)
