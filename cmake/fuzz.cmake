# Fuzz targets: each tests/fuzz/<name>_fuzz.cpp is a libFuzzer program of its
# own, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer,
# and run for a bounded time on its seed corpus as a CTest test:
#
#   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang \
#         -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF
#   ninja -C build/fuzz && ctest --test-dir build/fuzz
#
# The seeds of a target lie in tests/fuzz/corpus/<target>/ (made by
# tools/make_fuzz_seeds.cpp). Each run works on a fresh scratch copy of them in
# build/fuzz/corpus/<target>/; whatever makes a target fail is saved in
# build/fuzz/artifacts/.
option(CORVANE_FUZZ "build the libFuzzer targets of tests/fuzz (clang on Linux)" OFF)
set(CORVANE_FUZZ_SECONDS 12 CACHE STRING "seconds each fuzz target runs as a CTest test")
if(NOT CORVANE_FUZZ)
  return()
endif()

if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "CORVANE_FUZZ needs clang on Linux: "
                      "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()
if(CORVANE_SANITIZE)
  message(FATAL_ERROR "CORVANE_FUZZ brings its own sanitizers: leave CORVANE_SANITIZE off")
endif()

# Undefined behaviour stops the run like a crash does, so that libFuzzer
# saves the input.
set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)

# The code under test and what the targets build their fixed inputs with,
# instrumented for coverage; libFuzzer's own main goes only into the targets.
include(${CMAKE_CURRENT_LIST_DIR}/fixtures.cmake)
foreach(lib corvane_core corvane_fixtures corvane_toollib)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${sanitizers})
endforeach()
# Whatever links the instrumented core (the builder itself too) needs the
# sanitizers' run-time.
target_link_options(corvane_core INTERFACE -fsanitize=address,undefined)

enable_testing()

# A run that needs more than this many MiB in all, or in one allocation, or
# one input that takes longer than this many seconds, is a failure. The DS
# reader's walk may list about a million files from a few KiB of tables
# (its own bound); under the sanitizers such an input takes a few seconds
# and some hundreds of MiB.
set(rssLimit 2048)
set(mallocLimit 1024)
set(unitSeconds 60)

set(CORVANE_FUZZ_TARGETS archive_fuzz cia_fuzz gzip_fuzz manifest_fuzz nitrofs_fuzz threedsx_fuzz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/artifacts)
foreach(name IN LISTS CORVANE_FUZZ_TARGETS)
  add_executable(${name} tests/fuzz/${name}.cpp)
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS} -fsanitize=fuzzer ${sanitizers})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE corvane_fixtures)

  # Each run starts from a fresh scratch copy of the seeds, so that it stays
  # as short as it is told and the repository is never written to.
  set(seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  set(scratch ${CMAKE_BINARY_DIR}/corpus/${name})
  add_test(NAME ${name}
           COMMAND sh -c [[rm -rf "$1" && mkdir -p "$1" && cp -R "$2"/. "$1" && shift 2 && exec "$@"]] sh
                   ${scratch} ${seeds} $<TARGET_FILE:${name}>
                   -max_total_time=${CORVANE_FUZZ_SECONDS} -timeout=${unitSeconds}
                   -rss_limit_mb=${rssLimit} -malloc_limit_mb=${mallocLimit}
                   -print_final_stats=1 -artifact_prefix=${CMAKE_BINARY_DIR}/artifacts/${name}-
                   ${scratch})
endforeach()
