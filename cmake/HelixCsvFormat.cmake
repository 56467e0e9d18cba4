# A CSV file's columns are declared once, as data, beside the program that writes them; the C++
# text of the format is made from there, so the header line and the line form cannot drift apart:
#   helix_csv_format(DECLARATION OUTPUT PREFIX PARAMETER...)
# DECLARATION has one column a line, in the file's order: its name, its printf conversion and the
# value it is printed from, an expression of the PARAMETERs without spaces; a line that begins
# with '#' is a comment. OUTPUT gets
#   PREFIX_HEADER                 the header line, newline included;
#   PREFIX_LINE                   one line's printf form, newline included;
#   PREFIX_VALUES(PARAMETER...)   that line's values, in the columns' order.
function(helix_csv_format declaration output prefix)
  set(parameters ${ARGN})
  file(STRINGS ${declaration} rows REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${declaration})
  set(names)
  set(forms)
  set(values)
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^([a-z_]+)[ \t]+(%[-+ #0-9.]*[a-z]+)[ \t]+([^ \t]+)[ \t]*$")
      message(FATAL_ERROR "${declaration}: '${row}' is not 'name %conversion value'")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
    list(APPEND forms ${CMAKE_MATCH_2})
    list(APPEND values ${CMAKE_MATCH_3})
  endforeach()
  list(JOIN names "," header)
  list(JOIN forms "," line)
  list(JOIN values ", " arguments)
  list(JOIN parameters ", " parameter_list)
  file(RELATIVE_PATH source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ${declaration})
  set(guard "${prefix}_FORMAT_H")
  set(text "// Made by CMake from ${source}; edit the declaration, not this file.\n")
  string(APPEND text "#ifndef ${guard}\n#define ${guard}\n\n")
  string(APPEND text "#define ${prefix}_HEADER \"${header}\\n\"\n")
  string(APPEND text "#define ${prefix}_LINE \"${line}\\n\"\n")
  string(APPEND text "#define ${prefix}_VALUES(${parameter_list}) ${arguments}\n")
  string(APPEND text "\n#endif  // ${guard}\n")
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()
