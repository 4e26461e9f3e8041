# The fixture builders of tests/fixtures and what the tools share in
# tools/lib: used by the tests, the tools and the fuzz targets.
include_guard(GLOBAL)

corvane_platform_sources(CORVANE_FIXTURE_SOURCES ${CMAKE_SOURCE_DIR}/tests/fixtures/*.cpp)
add_library(corvane_fixtures STATIC ${CORVANE_FIXTURE_SOURCES})
target_include_directories(corvane_fixtures PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(corvane_fixtures PRIVATE ${CORVANE_WARNINGS})
target_link_libraries(corvane_fixtures PUBLIC corvane_core)

# What the tools share (stand-in templates, the demo ROM) is tested too.
file(GLOB CORVANE_TOOLLIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/lib/*.cpp)
add_library(corvane_toollib STATIC ${CORVANE_TOOLLIB_SOURCES})
target_include_directories(corvane_toollib PUBLIC ${CMAKE_SOURCE_DIR}/tools)
target_compile_options(corvane_toollib PRIVATE ${CORVANE_WARNINGS})
target_link_libraries(corvane_toollib PUBLIC corvane_fixtures corvane_core)
