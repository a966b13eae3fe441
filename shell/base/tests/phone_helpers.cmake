# The dialer tests start the phone program's stand-in.
add_dependencies(shell_base_phone_helpers_test standin_cprog)
