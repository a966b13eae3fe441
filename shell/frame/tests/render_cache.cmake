set(test_needs_program ON)
