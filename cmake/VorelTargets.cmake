# Helpers that keep each folder's CMakeLists short. Sources are globbed, so a
# new file needs no edit here; CONFIGURE_DEPENDS re-runs the glob on build.

# vorel_library(<name> [DIR <dir>] [DEPS <targets...>] [EXCLUDE <regex>])
# One static library of every .cpp/.c under DIR (default: the current folder),
# recursively. Headers are included as "folder/file.h" from the repository root.
function(vorel_library name)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Environment every test runs under: software GL held to strict ES 2.0, no
# sound card, the sanitizers' settings, and the JavaScript engine without
# its helper threads (concurrent compilers, parallel and concurrent
# collectors), which end themselves after idle time-outs at any moment,
# also while a test process exits and the leak check reads its threads.
# The leak check leaves the dynamic TLS blocks of libraries loaded at run
# time (the software GL driver's) alone: reading those of the driver's
# threads made its tracer crash at exit, depending only on how the process
# happened to be laid out in memory.
set(VOREL_TEST_ENV
  "JSC_useConcurrentJIT=false"
  "JSC_numberOfGCMarkers=1"
  "JSC_useConcurrentGC=false"
  "MESA_GLES_VERSION_OVERRIDE=2.0"
  "LIBGL_ALWAYS_SOFTWARE=1"
  "ALSOFT_DRIVERS=null"
  "SDL_VIDEODRIVER=offscreen"
  "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp"
  "VOREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "VOREL_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")

# vorel_test(<name> [DIR <dir>] [LIBS <targets...>] [LABELS <labels...>])
# One GoogleTest executable of every .cpp in DIR (default: current folder,
# not recursive); each test suite becomes its own CTest test, listed when
# CTest starts (cmake/VorelSuiteTests.cmake).
function(vorel_test name)
  cmake_parse_arguments(ARG "" "DIR;TIMEOUT" "LIBS;LABELS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vorel_testsupport GTest::gtest GTest::gmock GTest::gtest_main)

  # The environment reaches each test through env(1) in front of its
  # command (a list-valued ENVIRONMENT property would be cut at its first
  # entry on the way through an include file).
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(env_list "")
  foreach(entry ${VOREL_TEST_ENV})
    string(APPEND env_list " [==[${entry}]==]")
  endforeach()
  file(WRITE "${include_file}"
    "set(VOREL_EXE [==[$<TARGET_FILE:${name}>]==])\n"
    "set(VOREL_NAME [==[${name}]==])\n"
    "set(VOREL_ENV${env_list})\n"
    "set(VOREL_LABELS [==[${ARG_LABELS}]==])\n"
    "set(VOREL_TIMEOUT ${ARG_TIMEOUT})\n"
    "include([==[${PROJECT_SOURCE_DIR}/cmake/VorelSuiteTests.cmake]==])\n")
  file(GENERATE OUTPUT "${include_file}.gen" INPUT "${include_file}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}.gen")
endfunction()

