# Native tools, each tools/<name>.cpp a program of its own. The packaging
# tools link only the tool library (stand-in templates, the demo ROM, the
# icons), so that they build without the tests; the benchmarks and the
# fuzz-seed maker, some of which use test fixtures, come with the tests.
include(${CMAKE_CURRENT_LIST_DIR}/toollib.cmake)

function(corvane_tool name lib)
  add_executable(${name} tools/${name}.cpp)
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${lib})
endfunction()

set(CORVANE_TOOLS make_demo_rom make_icon make_manifest make_printable make_templates render_icon)
foreach(name IN LISTS CORVANE_TOOLS)
  corvane_tool(${name} corvane_toollib)
endforeach()

if(CORVANE_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/fixtures.cmake)
  # Without the tests/ include folder a fixture cannot be reached by mistake.
  foreach(name bench_build bench_floor bench_intake bench_ivfc bench_many bench_romfs make_bench_rom)
    corvane_tool(${name} corvane_toollib)
    list(APPEND CORVANE_TOOLS ${name})
  endforeach()
  foreach(name bench_archive make_fuzz_seeds)
    corvane_tool(${name} corvane_fixtures)
    list(APPEND CORVANE_TOOLS ${name})
  endforeach()
endif()
add_custom_target(corvane-tools DEPENDS ${CORVANE_TOOLS})
