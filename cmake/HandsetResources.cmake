# What a module carries besides its code: resources, ordinals and its DllMain.
#
#   handset_resources(<target> <file.rc> [INCLUDE_DIRS <dir>...] [DEFINES <NAME[=VALUE]>...])
#       Compiles the resource script into the target (tools/rc/hsrc.py); LoadString, FindResource and
#       GetFileVersionInfo read it. Paths in the script are relative to its folder, then INCLUDE_DIRS.
#   handset_exports(<target> <file.def>)
#       The target's ordinals ("name @ordinal [NONAME]" lines under EXPORTS), for GetProcAddress by
#       ordinal. The functions themselves are exported as extern "C".
#   handset_platform_exports(<target> <file.def>)
#       Ordinals of platform libraries that the target serves: each LIBRARY line of the file names one
#       (such as aygshell.dll), whose LoadLibrary handle then finds these ordinals in the target.
#   handset_module_entry(<target>)
#       The target defines DllMain(HINSTANCE, DWORD, LPVOID); it is called with DLL_PROCESS_ATTACH when
#       the module loads and with DLL_PROCESS_DETACH when it unloads or the process ends.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(HANDSET_RC_TOOL ${CMAKE_CURRENT_LIST_DIR}/../tools/rc/hsrc.py CACHE INTERNAL "")
set(HANDSET_DLL_ENTRY_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../platform/modules/entry/dll_entry.cpp CACHE INTERNAL "")

function(handset_resources target script)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "INCLUDE_DIRS;DEFINES")
  get_filename_component(rc ${script} ABSOLUTE)
  get_filename_component(stem ${rc} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_rc.cpp)
  set(options)
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND options -I ${dir})
  endforeach()
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND options -D ${define})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${HANDSET_RC_TOOL} resources ${rc} -o ${out} --depfile ${out}.d ${options}
    DEPENDS ${rc} ${HANDSET_RC_TOOL}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${stem}.rc of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  _handset_generated_in_this_folder(${target} ${out} ${target}_${stem}_rc)
endfunction()

function(_handset_def_table target deffile platform)
  get_filename_component(def ${deffile} ABSOLUTE)
  get_filename_component(stem ${def} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_def.cpp)
  set(options)
  if(platform)
    set(options --platform)
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${HANDSET_RC_TOOL} exports ${def} -o ${out} ${options}
    DEPENDS ${def} ${HANDSET_RC_TOOL}
    COMMENT "Compiling ordinals ${stem}.def of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  _handset_generated_in_this_folder(${target} ${out} ${target}_${stem}_def)
endfunction()

# A rule made here is only seen by targets of this folder: when the target lives elsewhere (a
# platform module adding to the handset library), a target of this folder makes the file first.
function(_handset_generated_in_this_folder target out name)
  get_target_property(home ${target} SOURCE_DIR)
  if(NOT home STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    add_custom_target(${name}_generated DEPENDS ${out})
    add_dependencies(${target} ${name}_generated)
  endif()
endfunction()

function(handset_exports target deffile)
  _handset_def_table(${target} ${deffile} FALSE)
endfunction()

function(handset_platform_exports target deffile)
  _handset_def_table(${target} ${deffile} TRUE)
endfunction()

function(handset_module_entry target)
  # Added when the folder is done, so that the hook's initialiser comes after the target's own and a
  # DllMain called at start-up finds the module's static objects built.
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL target_sources [[${target}]] PRIVATE [[${HANDSET_DLL_ENTRY_SOURCE}]])")
endfunction()
