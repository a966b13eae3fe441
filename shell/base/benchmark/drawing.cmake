# The 16-bit fills, blends and masked composites against pixman; ratio.py prints the ratios.
# pixman's imported target is local to the platform's gdi folder: import it here too.
if(NOT TARGET PkgConfig::PIXMAN)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
endif()
target_link_libraries(shell_base_drawing_benchmark PRIVATE PkgConfig::PIXMAN)
