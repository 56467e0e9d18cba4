# velkor.h is made from engine/include/velkor.h.in with the release number filled in:
#   velkor_configure_header(VERSION OUTPUT_DIR)  writes OUTPUT_DIR/velkor.h
# The release number has one home, the top-level project(); a build of its own (fuzz/) reads it
# from there with helix_project_version.
set(VELKOR_HEADER_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/../engine/include/velkor.h.in)
set(HELIX_TOP_LISTS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt)

# The FrameVertex record's fields are declared in engine/frame_vertex_fields.txt; the struct and
# its layout assertions are filled in from there too.
set(VELKOR_FRAME_VERTEX_FIELDS ${CMAKE_CURRENT_LIST_DIR}/../engine/frame_vertex_fields.txt)

function(velkor_configure_header version output_dir)
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" parts "${version}")
  if(NOT parts)
    message(FATAL_ERROR "velkor's version '${version}' is not MAJOR.MINOR.PATCH")
  endif()
  set(VELKOR_VERSION_MAJOR ${CMAKE_MATCH_1})
  set(VELKOR_VERSION_MINOR ${CMAKE_MATCH_2})
  set(VELKOR_VERSION_PATCH ${CMAKE_MATCH_3})
  velkor_frame_vertex_text(VELKOR_FRAME_VERTEX_MEMBERS VELKOR_FRAME_VERTEX_ASSERTS VELKOR_FRAME_VERTEX_SIZE)
  configure_file(${VELKOR_HEADER_TEMPLATE} ${output_dir}/velkor.h @ONLY)
endfunction()

# The declaration's fields, in the record's order, as lists in the caller's scope:
# VELKOR_FIELD_NAMES, _TYPES (the C element type), _COUNTS and _OFFSETS, VELKOR_FIELD_MEANING_<name>
# (a variable each, since a meaning may hold a ';') and VELKOR_FIELD_RECORD_SIZE, the record's size; each field lies at the next offset its element size
# divides, or the declaration is refused.
macro(velkor_frame_vertex_fields)
  file(STRINGS ${VELKOR_FRAME_VERTEX_FIELDS} _velkor_rows REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELKOR_FRAME_VERTEX_FIELDS})
  set(VELKOR_FIELD_NAMES)
  set(VELKOR_FIELD_TYPES)
  set(VELKOR_FIELD_COUNTS)
  set(VELKOR_FIELD_OFFSETS)
  set(VELKOR_FIELD_RECORD_SIZE 0)
  foreach(_velkor_row IN LISTS _velkor_rows)
    if(NOT _velkor_row MATCHES "^([a-z_]+) +(float|int32_t|char|uint8_t) +([1-9][0-9]*) +(.+)$")
      message(FATAL_ERROR "${VELKOR_FRAME_VERTEX_FIELDS}: '${_velkor_row}' is not 'name type count meaning'")
    endif()
    list(APPEND VELKOR_FIELD_NAMES ${CMAKE_MATCH_1})
    list(APPEND VELKOR_FIELD_TYPES ${CMAKE_MATCH_2})
    list(APPEND VELKOR_FIELD_COUNTS ${CMAKE_MATCH_3})
    set(VELKOR_FIELD_MEANING_${CMAKE_MATCH_1} "${CMAKE_MATCH_4}")
    set(_velkor_bytes ${VELKOR_ELEMENT_BYTES_${CMAKE_MATCH_2}})
    math(EXPR _velkor_misaligned "${VELKOR_FIELD_RECORD_SIZE} % ${_velkor_bytes}")
    if(NOT _velkor_misaligned EQUAL 0)
      message(FATAL_ERROR "${VELKOR_FRAME_VERTEX_FIELDS}: ${CMAKE_MATCH_1} would not lie at offset ${VELKOR_FIELD_RECORD_SIZE}")
    endif()
    list(APPEND VELKOR_FIELD_OFFSETS ${VELKOR_FIELD_RECORD_SIZE})
    math(EXPR VELKOR_FIELD_RECORD_SIZE "${VELKOR_FIELD_RECORD_SIZE} + ${_velkor_bytes} * ${CMAKE_MATCH_3}")
  endforeach()
endmacro()
set(VELKOR_ELEMENT_BYTES_float 4)
set(VELKOR_ELEMENT_BYTES_int32_t 4)
set(VELKOR_ELEMENT_BYTES_char 1)
set(VELKOR_ELEMENT_BYTES_uint8_t 1)

# The struct's member lines, each with its meaning and bytes, the assertions of its size and of
# every offset, and its size, from the declaration.
function(velkor_frame_vertex_text members_var asserts_var size_var)
  velkor_frame_vertex_fields()
  set(members "")
  set(asserts "")
  foreach(name type count offset IN ZIP_LISTS VELKOR_FIELD_NAMES VELKOR_FIELD_TYPES VELKOR_FIELD_COUNTS
      VELKOR_FIELD_OFFSETS)
    set(meaning "${VELKOR_FIELD_MEANING_${name}}")
    math(EXPR last "${offset} + ${VELKOR_ELEMENT_BYTES_${type}} * ${count} - 1")
    if(last EQUAL offset)
      set(where "byte ${offset}")
    else()
      set(where "bytes ${offset}-${last}")
    endif()
    if(count EQUAL 1)
      set(declaration "${type} ${name};")
    else()
      set(declaration "${type} ${name}[${count}];")
    endif()
    string(LENGTH "${declaration}" width)
    set(pad "")
    if(width LESS 24)
      math(EXPR pad_width "24 - ${width}")
      string(REPEAT " " ${pad_width} pad)
    endif()
    string(APPEND members "    ${declaration}${pad} /* ${meaning}; ${where} */\n")
    string(APPEND asserts "VELKOR_STATIC_ASSERT(offsetof(FrameVertex, ${name}) == ${offset}, frame_vertex_${name});\n")
  endforeach()
  set(${members_var} "${members}" PARENT_SCOPE)
  set(${asserts_var}
    "VELKOR_STATIC_ASSERT(sizeof(FrameVertex) == ${VELKOR_FIELD_RECORD_SIZE}, frame_vertex_size);\n${asserts}" PARENT_SCOPE)
  set(${size_var} ${VELKOR_FIELD_RECORD_SIZE} PARENT_SCOPE)
endfunction()

# The npm package's description of the record, velkor_vertex_layout_js(OUTPUT_DIR): OUTPUT_DIR gets
# vertex_layout.js and vertex_layout.d.ts, made from their templates in bindings/npm/ with the
# record's size and one entry per field filled in. The package and the site take them from there.
set(VELKOR_VERTEX_LAYOUT_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/../bindings/npm)
function(velkor_vertex_layout_js output_dir)
  velkor_frame_vertex_fields()
  # Element types as the package names them; a char is read as its byte.
  set(js_type_float float32)
  set(js_type_int32_t int32)
  set(js_type_char uint8)
  set(js_type_uint8_t uint8)
  set(VERTEX_BYTES ${VELKOR_FIELD_RECORD_SIZE})
  set(VERTEX_FIELD_ENTRIES "")
  set(VERTEX_FIELD_DECLARATIONS "")
  foreach(name type count offset IN ZIP_LISTS VELKOR_FIELD_NAMES VELKOR_FIELD_TYPES VELKOR_FIELD_COUNTS
      VELKOR_FIELD_OFFSETS)
    set(meaning "${VELKOR_FIELD_MEANING_${name}}")
    string(APPEND VERTEX_FIELD_ENTRIES
      "  ${name}: { offset: ${offset}, type: '${js_type_${type}}', count: ${count} },  // ${meaning}\n")
    string(APPEND VERTEX_FIELD_DECLARATIONS "  /** ${meaning}. */\n  ${name}: VertexField;\n")
  endforeach()
  foreach(file vertex_layout.js vertex_layout.d.ts)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELKOR_VERTEX_LAYOUT_TEMPLATES}/${file}.in)
    configure_file(${VELKOR_VERTEX_LAYOUT_TEMPLATES}/${file}.in ${output_dir}/${file} @ONLY)
  endforeach()
endfunction()

# For the project's own tests, velkor_frame_vertex_list(OUTPUT_DIR) writes
# OUTPUT_DIR/frame_vertex_fields.h, whose VELKOR_FRAME_VERTEX_FIELDS(X) applies X(name) to each
# field in the record's order. It is not installed.
function(velkor_frame_vertex_list output_dir)
  velkor_frame_vertex_fields()
  set(text "// Made by CMake from engine/frame_vertex_fields.txt; edit the declaration, not this file.\n")
  string(APPEND text "#ifndef FRAME_VERTEX_FIELDS_H\n#define FRAME_VERTEX_FIELDS_H\n\n")
  string(APPEND text "// X(name) for each field of FrameVertex, in the record's order.\n#define VELKOR_FRAME_VERTEX_FIELDS(X)")
  foreach(name IN LISTS VELKOR_FIELD_NAMES)
    string(APPEND text " \\\n    X(${name})")
  endforeach()
  string(APPEND text "\n\n#endif  // FRAME_VERTEX_FIELDS_H\n")
  file(CONFIGURE OUTPUT ${output_dir}/frame_vertex_fields.h CONTENT "${text}" @ONLY)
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
