# The stricter warnings of the deliverables' own code, on top of the -Wall -Wextra every target
# gets: a shadowed name, a conversion that may change a value or its sign, and a C-style cast in
# C++ each fail the build where warnings are errors (CMAKE_COMPILE_WARNING_AS_ERROR, as CI sets).
#
# The tests, the benchmarks and the fuzz drivers keep -Wall -Wextra only: their casts and mixed
# signed/unsigned comparisons are deliberate (feeding edge values, comparing against literals in
# GoogleTest's macros), and GoogleTest's own headers do not pass -Wshadow and -Wconversion.
function(helix_strict_warnings target)
  target_compile_options(${target} PRIVATE
    -Wshadow -Wconversion -Wsign-conversion
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
endfunction()
