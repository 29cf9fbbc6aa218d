# Instrumented builds, selected at configure time:
#   VANTELO_SANITIZE  every target built with AddressSanitizer and UndefinedBehaviorSanitizer;
#                     a finding ends the program (scripts/test-sanitizers.sh runs the tests).
#   VANTELO_FUZZ      the libFuzzer targets of fuzz/, with the libraries they use instrumented
#                     for coverage and both sanitizers (clang only; scripts/fuzz.sh).
# Included from the top-level CMakeLists.txt before any target is defined.

if(VANTELO_SANITIZE AND VANTELO_FUZZ)
  message(FATAL_ERROR "VANTELO_SANITIZE and VANTELO_FUZZ need separate build folders")
endif()

# Qt's inline code checks its bounds (QByteArray::operator[] and the like) only with assertions on.
add_compile_definitions(QT_FORCE_ASSERTS)

if(VANTELO_SANITIZE)
  set(_vantelo_sanitizers address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC leaves the float-to-integer conversion check out of "undefined"; clang has it in.
    string(APPEND _vantelo_sanitizers ",float-cast-overflow")
  endif()
  add_compile_options(-fsanitize=${_vantelo_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_vantelo_sanitizers})
endif()

if(VANTELO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VANTELO_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++-14")
  endif()
  # Libraries get the coverage hooks and the sanitizers; the fuzz programs add libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # fuzz/ is added at the end of the top-level CMakeLists.txt, after the libraries it uses.
endif()
