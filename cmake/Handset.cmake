# Build helpers of the handset: the program table and tests that run on a handset.

# handset_program(<target> <CE file name>): a program that \Windows\<name> starts.
function(handset_program target name)
  target_link_libraries(${target} PRIVATE handset)
  set_property(GLOBAL APPEND PROPERTY HANDSET_PROGRAMS "${name}\t$<TARGET_FILE:${target}>")
endfunction()

# handset_module(<target> <CE file name>): a shared library that LoadLibrary finds by that name.
function(handset_module target name)
  target_link_libraries(${target} PRIVATE handset)
  set_property(GLOBAL APPEND PROPERTY HANDSET_PROGRAMS "${name}\t$<TARGET_FILE:${target}>")
endfunction()

# Written beside libhandset.so: maps each CE file name of \Windows\ to the built file.
function(handset_write_program_table)
  get_property(entries GLOBAL PROPERTY HANDSET_PROGRAMS)
  list(JOIN entries "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bin/handset-programs.tsv CONTENT "${content}\n")
endfunction()

# The image test handsets are made from: the default image with device/test/*.reg imported last
# (a steady caret). Its files are links into device/, so it follows the default image.
set(HANDSET_TEST_IMAGE ${CMAKE_BINARY_DIR}/test-image)
file(MAKE_DIRECTORY ${HANDSET_TEST_IMAGE}/registry)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/device/fs ${HANDSET_TEST_IMAGE}/fs SYMBOLIC)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/device/screens ${HANDSET_TEST_IMAGE}/screens SYMBOLIC)
file(GLOB handset_image_regs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/device/registry/*.reg
     ${PROJECT_SOURCE_DIR}/device/test/*.reg)
foreach(reg ${handset_image_regs})
  get_filename_component(reg_name ${reg} NAME)
  file(CREATE_LINK ${reg} ${HANDSET_TEST_IMAGE}/registry/${reg_name} SYMBOLIC)
endforeach()

# handset_test(<name> <sources>...): a GoogleTest program; every test case runs in its own
# process on a fresh handset of the test image, made by platform/testing/fresh_handset.sh before
# the process starts.
function(handset_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE handset_testing)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/platform/testing/fresh_handset.sh)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 ENVIRONMENT
                       HANDSET_IMAGE=${HANDSET_TEST_IMAGE})
endfunction()

# handset_benchmark(<name> <sources>...): a Google Benchmark program (not run by the tests).
function(handset_benchmark name)
  if(PELARA_BENCHMARKS)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE handset benchmark::benchmark)
  endif()
endfunction()

include(HandsetResources)
