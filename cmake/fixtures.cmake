# What the tools share in tools/lib (file helpers, the DS image builder, the
# stand-in templates, the independent readers), and the test fixtures of
# tests/fixtures built on it. The packaging tools link only the first; the
# tests, the fuzz targets and the benchmarks link both.
include_guard(GLOBAL)

file(GLOB CORVANE_TOOLLIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/lib/*.cpp)
add_library(corvane_toollib STATIC ${CORVANE_TOOLLIB_SOURCES})
target_include_directories(corvane_toollib PUBLIC ${CMAKE_SOURCE_DIR}/tools)
target_compile_options(corvane_toollib PRIVATE ${CORVANE_WARNINGS})
target_link_libraries(corvane_toollib PUBLIC corvane_core)

corvane_platform_sources(CORVANE_FIXTURE_SOURCES ${CMAKE_SOURCE_DIR}/tests/fixtures/*.cpp)
add_library(corvane_fixtures STATIC ${CORVANE_FIXTURE_SOURCES})
target_include_directories(corvane_fixtures PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(corvane_fixtures PRIVATE ${CORVANE_WARNINGS})
target_link_libraries(corvane_fixtures PUBLIC corvane_toollib corvane_core)
