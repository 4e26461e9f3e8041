# The test fixtures of tests/fixtures (scratch folders, running the builder,
# ZIP and PE files, the fuzz targets' fixed inputs), built on the tool
# library. The tests, the fuzz targets and the benchmarks link them.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/toollib.cmake)

add_library(corvane_fixtures STATIC
    tests/fixtures/archives.cpp
    tests/fixtures/files.cpp
    tests/fixtures/fuzz_inputs.cpp
    tests/fixtures/pe_reader.cpp
    tests/fixtures/zip.cpp)
if(WIN32)
  target_sources(corvane_fixtures PRIVATE tests/fixtures/system-win32.cpp)
else()
  target_sources(corvane_fixtures PRIVATE tests/fixtures/system-posix.cpp)
endif()
target_include_directories(corvane_fixtures PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(corvane_fixtures PRIVATE ${CORVANE_WARNINGS})
target_link_libraries(corvane_fixtures PUBLIC corvane_toollib corvane_core)
