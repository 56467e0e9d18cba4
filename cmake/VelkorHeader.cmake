# velkor.h is made from engine/include/velkor.h.in with the release number filled in:
#   velkor_configure_header(VERSION OUTPUT_DIR)  writes OUTPUT_DIR/velkor.h
# The release number has one home, the top-level project(); a build of its own (fuzz/) reads it
# from there with helix_project_version.
set(VELKOR_HEADER_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/../engine/include/velkor.h.in)
set(HELIX_TOP_LISTS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt)

function(velkor_configure_header version output_dir)
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" parts "${version}")
  if(NOT parts)
    message(FATAL_ERROR "velkor's version '${version}' is not MAJOR.MINOR.PATCH")
  endif()
  set(VELKOR_VERSION_MAJOR ${CMAKE_MATCH_1})
  set(VELKOR_VERSION_MINOR ${CMAKE_MATCH_2})
  set(VELKOR_VERSION_PATCH ${CMAKE_MATCH_3})
  configure_file(${VELKOR_HEADER_TEMPLATE} ${output_dir}/velkor.h @ONLY)
endfunction()

# The VERSION of the top-level project(), for a build that is not that project.
function(helix_project_version out_var)
  file(STRINGS ${HELIX_TOP_LISTS} line REGEX "^project\\(helixgen_velkor VERSION [0-9.]+")
  string(REGEX MATCH "VERSION ([0-9.]+)" found "${line}")
  if(NOT found)
    message(FATAL_ERROR "no project(helixgen_velkor VERSION ...) in ${HELIX_TOP_LISTS}")
  endif()
  set(${out_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# engine/velkor_exports.txt is the one list of the library's exports, a name a line. For this
# project's own C++ binders, velkor_export_list(OUTPUT_DIR) writes OUTPUT_DIR/velkor_export_list.h,
# whose VELKOR_EXPORTS(X) applies X to each name in the list's order. It is not installed.
set(VELKOR_EXPORT_LIST ${CMAKE_CURRENT_LIST_DIR}/../engine/velkor_exports.txt)

function(velkor_export_list output_dir)
  file(STRINGS ${VELKOR_EXPORT_LIST} names REGEX "^[a-z_]+$")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELKOR_EXPORT_LIST})
  set(text "// Made by CMake from engine/velkor_exports.txt; edit the list, not this file.\n")
  string(APPEND text "#ifndef VELKOR_EXPORT_LIST_H\n#define VELKOR_EXPORT_LIST_H\n\n")
  string(APPEND text "// X(name) for each export of the library, in the list's order.\n#define VELKOR_EXPORTS(X)")
  foreach(name IN LISTS names)
    string(APPEND text " \\\n    X(${name})")
  endforeach()
  string(APPEND text "\n\n#endif  // VELKOR_EXPORT_LIST_H\n")
  file(CONFIGURE OUTPUT ${output_dir}/velkor_export_list.h CONTENT "${text}" @ONLY)
endfunction()
