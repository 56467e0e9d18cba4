# The npm package velkor-wasm: the engine's WebAssembly module (the viewer's one link of the
# engine objects, ${velkor_module}), the ES modules around it (index.js, the API, over host.js,
# which the page's engine worker uses too), its TypeScript declarations, the record's layout (made
# from the record's declaration, in ${VELKOR_VERTEX_LAYOUT_DIR}) and a README; `npm pack` makes
# ${CMAKE_BINARY_DIR}/npm/velkor-wasm-VERSION.tgz. Nothing of the page goes in.
#   cmake --build build --target velkor_npm
# Included from viewer/CMakeLists.txt, after velkor_module is linked.
set(velkor_npm_sources ${PROJECT_SOURCE_DIR}/bindings/npm)
set(velkor_npm_dir ${CMAKE_BINARY_DIR}/npm)
set(velkor_npm_stage ${velkor_npm_dir}/velkor-wasm)
set(velkor_npm_tarball ${velkor_npm_dir}/velkor-wasm-${PROJECT_VERSION}.tgz)
file(MAKE_DIRECTORY ${velkor_npm_dir})

configure_file(${velkor_npm_sources}/package.json.in ${velkor_module}/package.json @ONLY)
set(velkor_npm_files
  ${velkor_module}/package.json
  ${velkor_npm_sources}/index.js
  ${velkor_npm_sources}/index.d.ts
  ${velkor_npm_sources}/host.js
  ${velkor_npm_sources}/gunzip.js
  ${VELKOR_VERTEX_LAYOUT_DIR}/vertex_layout.js
  ${VELKOR_VERTEX_LAYOUT_DIR}/vertex_layout.d.ts
  ${velkor_npm_sources}/README.md
  ${velkor_module}/velkor.js
  ${velkor_module}/velkor.wasm)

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
add_dependencies(velkor_npm velkor velkor_wasm)  # the module, linked once
