# Install rules: the two programs, libvelkor with its public header, a CMake package
# (find_package(velkor) gives velkor::velkor), a pkg-config file and the Python package velkor.
# Nothing else is installed:
# not the engine's private header, the helixgen stage libraries, the tests or the benchmarks.
include(CMakePackageConfigHelpers)

set(velkor_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/velkor)

install(TARGETS helixgen velkor_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS velkor EXPORT velkorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${VELKOR_HEADER_DIR}/velkor.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT velkorTargets NAMESPACE velkor:: DESTINATION ${velkor_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/velkorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velkorConfig.cmake
  INSTALL_DESTINATION ${velkor_cmake_dir})
# 1.x consumers keep working with any later 1.y; the SONAME changes with the major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velkorConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velkorConfig.cmake ${PROJECT_BINARY_DIR}/velkorConfigVersion.cmake
  DESTINATION ${velkor_cmake_dir})

# The .pc file finds the prefix from its own location, so a tree installed with
# `cmake --install --prefix P` (or moved afterwards) still points at itself.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VELKOR_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VELKOR_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VELKOR_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH velkor_pc_up "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/$" "" velkor_pc_up "${velkor_pc_up}")
  set(VELKOR_PC_PREFIX "\${pcfiledir}/${velkor_pc_up}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/velkor.pc.in ${PROJECT_BINARY_DIR}/velkor.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velkor.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Python package, where Debian's python3 looks: <prefix>/lib/python3/dist-packages/velkor.
# Its _built.py holds the project's version and the way from the package to the library installed
# with it, relative, so that a prefix given at install time or a moved tree still finds its own.
set(velkor_python_dir lib/python3/dist-packages/velkor)
file(RELATIVE_PATH velkor_python_to_libdir ${CMAKE_INSTALL_PREFIX}/${velkor_python_dir} ${CMAKE_INSTALL_FULL_LIBDIR})
string(REGEX REPLACE "/$" "" velkor_python_to_libdir "${velkor_python_to_libdir}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/python/velkor/_built.py CONTENT
"\"\"\"Written by cmake --install.\"\"\"

VERSION = \"${PROJECT_VERSION}\"
LIBRARY = \"${velkor_python_to_libdir}/$<TARGET_SONAME_FILE_NAME:velkor>\"
")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/python/velkor/ DESTINATION ${velkor_python_dir}
  FILES_MATCHING PATTERN "*.py" PATTERN "_built.py" EXCLUDE PATTERN "__pycache__" EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/python/velkor/_built.py DESTINATION ${velkor_python_dir})
# The package reads its FrameVertex from the record's declaration, which goes in beside it.
install(FILES ${PROJECT_SOURCE_DIR}/engine/frame_vertex_fields.txt DESTINATION ${velkor_python_dir})
