# Native tools: every tools/*.cpp is a program of its own, linked with what
# they share in tools/lib (stand-in templates, the demo ROM). Only the
# benchmarks and the fuzz-seed maker, which include test fixtures, link
# those too: the packaging tools use no test code.
file(GLOB CORVANE_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cpp)
set(CORVANE_TOOLS "")
foreach(src IN LISTS CORVANE_TOOL_SOURCES)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  file(STRINGS ${src} fixtureIncludes REGEX "^#include \"fixtures/")
  if(fixtureIncludes)
    target_link_libraries(${name} PRIVATE corvane_fixtures)
  else()
    # Without the tests/ include folder a fixture cannot be reached by mistake.
    target_link_libraries(${name} PRIVATE corvane_toollib)
  endif()
  list(APPEND CORVANE_TOOLS ${name})
endforeach()
add_custom_target(corvane-tools DEPENDS ${CORVANE_TOOLS})
