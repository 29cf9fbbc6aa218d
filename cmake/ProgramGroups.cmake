# Two aggregate targets, so that a build can choose what it makes:
#   vantelo_test_programs   every executable defined under tests/ (and the libraries they use)
#   vantelo_bench_programs  every executable defined under bench/ and demo/
# The test command builds the program and the benchmarks in the plain build folder and the test
# programs in the instrumented one. Included from the top-level CMakeLists.txt.

function(vantelo_collect_executables dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vantelo_collect_executables(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vantelo_add_group_target name)
  set(programs)
  foreach(dir IN LISTS ARGN)
    vantelo_collect_executables(${CMAKE_SOURCE_DIR}/${dir} found)
    list(APPEND programs ${found})
  endforeach()
  add_custom_target(${name})
  if(programs)
    add_dependencies(${name} ${programs})
  endif()
endfunction()

# Run once every folder has defined its targets.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vantelo_add_group_target vantelo_test_programs tests)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vantelo_add_group_target vantelo_bench_programs bench demo)
