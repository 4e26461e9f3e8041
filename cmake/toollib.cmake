# What the tools share in tools/lib: file helpers, gzip, the DS image
# builder, the stand-in templates, the demo ROM and icon, the port file
# checks, and the independent readers. It uses no test code: the packaging
# tools link it alone; the tests, the fuzz targets and the benchmarks link
# it too.
include_guard(GLOBAL)

add_library(corvane_toollib STATIC
    tools/lib/app_icon.cpp
    tools/lib/cia_reader.cpp
    tools/lib/demo_icon.cpp
    tools/lib/demo_rom.cpp
    tools/lib/dsrom.cpp
    tools/lib/emblem.cpp
    tools/lib/files.cpp
    tools/lib/gzip.cpp
    tools/lib/png.cpp
    tools/lib/port_files.cpp
    tools/lib/romfs_reader.cpp
    tools/lib/standin_3dsx.cpp
    tools/lib/standin_cia.cpp
    tools/lib/standin_smdh.cpp)
target_include_directories(corvane_toollib PUBLIC ${CMAKE_SOURCE_DIR}/tools)
target_compile_options(corvane_toollib PRIVATE ${CORVANE_WARNINGS})
target_link_libraries(corvane_toollib PUBLIC corvane_core)
