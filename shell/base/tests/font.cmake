# The 96 dpi case makes its small handset with the handset tool.
add_dependencies(shell_base_font_test handset_tool)
