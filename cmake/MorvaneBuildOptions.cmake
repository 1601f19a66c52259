# Build switches that CI turns on and a developer may want by hand:
#   -DMORVANE_WERROR=ON     every warning stops the build
#   -DMORVANE_SANITIZE=ON   AddressSanitizer + UndefinedBehaviorSanitizer; any undefined behaviour
#                           aborts the test that hit it instead of printing a line and going on, and
#                           the standard library checks indexes and iterators (_GLIBCXX_ASSERTIONS),
#                           which catches an index past a vector's size but inside its capacity
# Both are off by default so that a newer compiler's new warnings never block a user's build.
option(MORVANE_WERROR "Treat compiler warnings as errors" OFF)
option(MORVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(MORVANE_WERROR)
  add_compile_options(-Werror)
endif()

if(MORVANE_SANITIZE)
  set(MORVANE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${MORVANE_SANITIZE_FLAGS})
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(${MORVANE_SANITIZE_FLAGS})
  # The instrumentation, and the lighter optimisation this build is usually made with, mislead
  # GCC's warnings that rest on value ranges (a vector resize reported as a memset of 2^64 bytes, a
  # loop index 0..13 taken as any int); GCC's own manual advises against -Werror with sanitizers.
  # The plain build still checks all of these, as errors in CI.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-stringop-overread
      -Wno-array-bounds -Wno-restrict -Wno-format-truncation -Wno-format-overflow)
  endif()
endif()
