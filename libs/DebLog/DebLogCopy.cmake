# deblog_add_copy(<target> [VARIANT full|image|zuzu|netfetch]): compiles a copy of DebLog into the
# target, with its own logger, lock and zones. The copy's functions are hidden, so a program and the
# libraries it loads each keep their own. Variants:
#   full      the complete copy (qorFrame, QorGeoSrvc, QorGeoService, QorGeoTOS)
#   image     qorImage: initialisation, settings, log file and zone registration; writes no lines
#   zuzu      ZuzuConfig: no DebLogRegisterZone; writes to zone 65
#   netfetch  NetFetch's older copy: its own texts, most failures silent
# The module then registers its zone in its entry point: DEBLOG_REGISTER_ZONE(<zone>, L"<name>").
function(deblog_add_copy target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "VARIANT" "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "deblog_add_copy(${target}): unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_VARIANT)
    set(ARG_VARIANT full)
  endif()
  if(NOT ARG_VARIANT MATCHES "^(full|image|zuzu|netfetch)$")
    message(FATAL_ERROR "deblog_add_copy(${target}): unknown VARIANT '${ARG_VARIANT}'")
  endif()
  get_target_property(copied ${target} DEBLOG_VARIANT)
  if(copied)
    message(FATAL_ERROR "deblog_add_copy(${target}): the target already carries the ${copied} copy")
  endif()
  set_property(TARGET ${target} PROPERTY DEBLOG_VARIANT ${ARG_VARIANT})

  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_sources(${target} PRIVATE ${dir}/src/DebLogger.cpp)
  target_include_directories(${target} PRIVATE ${dir}/include)
  if(NOT ARG_VARIANT STREQUAL "full")
    string(TOUPPER ${ARG_VARIANT} upper)
    target_compile_definitions(${target} PRIVATE DEBLOG_VARIANT_${upper}=1)
  endif()
  target_link_libraries(${target} PRIVATE handset)
endfunction()
