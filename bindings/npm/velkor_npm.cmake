# The npm package velkor-wasm: the engine's WebAssembly module, linked from the viewer's engine
# objects (the unchanged engine sources) with an export name of its own, an ES module around it,
# its TypeScript declarations, the record's layout and a README; `npm pack` makes
# ${CMAKE_BINARY_DIR}/npm/velkor-wasm-VERSION.tgz. Nothing of the page goes in.
#   cmake --build build --target velkor_npm
# Included from viewer/CMakeLists.txt, after velkor_objects, velkor_simd and viewer_emcc are set.
set(velkor_npm_sources ${PROJECT_SOURCE_DIR}/bindings/npm)
set(velkor_npm_dir ${CMAKE_BINARY_DIR}/npm)
set(velkor_npm_module ${CMAKE_CURRENT_BINARY_DIR}/npm_module)
set(velkor_npm_stage ${velkor_npm_dir}/velkor-wasm)
set(velkor_npm_tarball ${velkor_npm_dir}/velkor-wasm-${PROJECT_VERSION}.tgz)

# The exports, from the library's one list.
file(STRINGS ${PROJECT_SOURCE_DIR}/engine/velkor_exports.txt velkor_npm_names REGEX "^[a-z_]+$")
list(TRANSFORM velkor_npm_names PREPEND _)
list(APPEND velkor_npm_names _malloc _free)
list(JOIN velkor_npm_names "," velkor_npm_exports)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/velkor_exports.txt)

# The page's settings: an ES module for pages and workers; node runs it given the module's bytes
# (index.js reads them), since emscripten's node code in an ES module needs require and __dirname.
file(MAKE_DIRECTORY ${velkor_npm_module} ${velkor_npm_dir})
add_custom_command(OUTPUT ${velkor_npm_module}/velkor.js ${velkor_npm_module}/velkor.wasm
  COMMAND ${viewer_emcc} -O3 ${velkor_simd} ${velkor_objects} -o ${velkor_npm_module}/velkor.js
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createVelkorModule -sENVIRONMENT=web,worker
    -sEXPORTED_FUNCTIONS=${velkor_npm_exports}
    -sEXPORTED_RUNTIME_METHODS=FS,stringToUTF8
    -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1
  DEPENDS ${velkor_objects} ${viewer_emcc}
  COMMENT "emcc velkor-wasm's velkor.js"
  VERBATIM)

configure_file(${velkor_npm_sources}/package.json.in ${velkor_npm_module}/package.json @ONLY)
set(velkor_npm_files
  ${velkor_npm_module}/package.json
  ${velkor_npm_sources}/index.js
  ${velkor_npm_sources}/index.d.ts
  ${PROJECT_SOURCE_DIR}/viewer/js/vertex_layout.js  # the page's own description of the record
  ${velkor_npm_sources}/vertex_layout.d.ts
  ${velkor_npm_sources}/README.md
  ${velkor_npm_module}/velkor.js
  ${velkor_npm_module}/velkor.wasm)

# The folder is made afresh, so that nothing of an earlier build is packed.
add_custom_command(OUTPUT ${velkor_npm_tarball}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${velkor_npm_stage} ${velkor_npm_tarball}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${velkor_npm_stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${velkor_npm_files} ${velkor_npm_stage}
  COMMAND ${CMAKE_COMMAND} -E chdir ${velkor_npm_stage} npm pack --pack-destination ${velkor_npm_dir} --loglevel=error
  WORKING_DIRECTORY ${velkor_npm_dir}
  DEPENDS ${velkor_npm_files}
  COMMENT "npm pack velkor-wasm"
  VERBATIM)

if(HELIX_WASM)
  set(velkor_npm_all ALL)
endif()
add_custom_target(velkor_npm ${velkor_npm_all} DEPENDS ${velkor_npm_tarball})
add_dependencies(velkor_npm velkor)  # the configured header, for the objects
