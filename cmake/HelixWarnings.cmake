# The stricter warnings of the deliverables' own code, on top of the -Wall -Wextra every target
# gets: a shadowed name, a conversion that may change a value or its sign, and a C-style cast in
# C++ each fail the build where warnings are errors (CMAKE_COMPILE_WARNING_AS_ERROR). CI sets that
# on its main build only: under the sanitizers GCC reports -Wmaybe-uninitialized in the standard
# library's own headers where nothing is uninitialized, and GCC advises against -Werror there.
#
# The tests, the benchmarks and the fuzz drivers keep -Wall -Wextra only: they index vectors and
# strings with the engine's own int32_t counts and positions, and cast on purpose to feed edge
# values; -Wsign-conversion would ask for a cast at each such index and find nothing.
function(helix_strict_warnings target)
  target_compile_options(${target} PRIVATE
    -Wshadow -Wconversion -Wsign-conversion
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
endfunction()
