# -DHELIX_SANITIZE=ON builds every target, libvelkor included, with AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer. Any report ends the process (no recovery), so a
# test that trips one fails. Run the tests with the options .ci/run sets:
#   ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
option(HELIX_SANITIZE "Build with AddressSanitizer, LeakSanitizer and UBSan" OFF)
if(HELIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
