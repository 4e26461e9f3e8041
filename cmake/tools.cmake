# Native tools: every tools/*.cpp is a program of its own, linked with what
# they share in tools/lib (stand-in templates, the demo ROM).
file(GLOB CORVANE_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cpp)
set(CORVANE_TOOLS "")
foreach(src IN LISTS CORVANE_TOOL_SOURCES)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE corvane_toollib)
  list(APPEND CORVANE_TOOLS ${name})
endforeach()
add_custom_target(corvane-tools DEPENDS ${CORVANE_TOOLS})
