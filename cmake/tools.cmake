# Native tools: every tools/*.cpp is a program of its own; tools/lib holds
# what they share (stand-in templates, the demo ROM).
file(GLOB CORVANE_TOOLLIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/lib/*.cpp)
add_library(corvane_toollib STATIC ${CORVANE_TOOLLIB_SOURCES} ${CMAKE_SOURCE_DIR}/tools/lib/toollib.cpp)
target_include_directories(corvane_toollib PUBLIC ${CMAKE_SOURCE_DIR}/tools)
target_compile_options(corvane_toollib PRIVATE ${CORVANE_WARNINGS})
target_link_libraries(corvane_toollib PUBLIC corvane_fixtures corvane_core)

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
