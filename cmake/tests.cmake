# The test executable: the tests/*_test.cpp files, with the fixture builders
# of tests/fixtures, run by CTest natively or, for the Windows build, under
# wine.
enable_testing()

if(WIN32)
  # The Debian package ships GoogleTest as source only for other targets.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(CORVANE_GTEST gtest)
else()
  find_package(GTest REQUIRED)
  set(CORVANE_GTEST GTest::gtest)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/fixtures.cmake)

add_executable(corvane_tests
    tests/archive_test.cpp
    tests/atomic_test.cpp
    tests/big_buffer_test.cpp
    tests/build_test.cpp
    tests/cia_test.cpp
    tests/cli_test.cpp
    tests/digest_test.cpp
    tests/dsicon_test.cpp
    tests/dsrom_test.cpp
    tests/end_to_end_test.cpp
    tests/foreign_test.cpp
    tests/icon_test.cpp
    tests/intake_test.cpp
    tests/ivfc_test.cpp
    tests/make_printable_test.cpp
    tests/manifest_test.cpp
    tests/nitrofs_test.cpp
    tests/options_test.cpp
    tests/paths_test.cpp
    tests/pieces_test.cpp
    tests/port_files_test.cpp
    tests/romfs_test.cpp
    tests/templates_test.cpp
    tests/text_test.cpp
    tests/threedsx_test.cpp
    tests/windows_exe_test.cpp
    tests/fixtures/demo_build.cpp
    tests/test_main.cpp)
target_compile_options(corvane_tests PRIVATE ${CORVANE_WARNINGS})
target_link_libraries(corvane_tests PRIVATE corvane_toollib corvane_fixtures corvane_core corvane_templates ${CORVANE_GTEST})
add_dependencies(corvane_tests corvane-builder)

# The end-to-end tests start the real executable. Under wine it is reached
# through the drive that maps the Unix root.
set(exe "$<TARGET_FILE:corvane-builder>")
if(WIN32)
  set(exe "Z:${exe}")
  target_link_options(corvane_tests PRIVATE -municode)
endif()
target_compile_definitions(corvane_tests PRIVATE CORVANE_BUILDER_EXE="${exe}")
if(CORVANE_SANITIZE)
  target_compile_definitions(corvane_tests PRIVATE CORVANE_SANITIZED)
endif()
if(WIN32)
  # A DLL that leaves a mark when loaded, which the native tests plant beside
  # the Windows builder under the names of DLLs a program may load.
  add_library(planted_dll SHARED tests/planted/planted_dll.c)
  set_target_properties(planted_dll PROPERTIES PREFIX "" OUTPUT_NAME planted)
else()
  # The native tests also run the Windows executable in a wine console, and
  # with DLLs planted beside it: what the Windows test binary cannot do for
  # itself.
  set(CORVANE_WINDOWS_BUILDER "${CMAKE_SOURCE_DIR}/build/windows/corvane-builder.exe" CACHE FILEPATH
      "The Windows builder that the native tests run in a wine console")
  get_filename_component(windowsBuild "${CORVANE_WINDOWS_BUILDER}" DIRECTORY)
  target_compile_definitions(corvane_tests PRIVATE CORVANE_WINDOWS_BUILDER_EXE="${CORVANE_WINDOWS_BUILDER}"
                                                   CORVANE_PLANTED_DLL="${windowsBuild}/planted.dll")
endif()

# The executable a player downloads starts and builds in a root folder that
# holds nothing but it and a ROM, and writes what the same builder linked
# against the shared glibc writes (root only: skipped otherwise). The
# sanitizer and fuzzing builds make no such executable, nor the tools.
if(CORVANE_SHIPPING_LINUX)
  add_test(NAME bare_root COMMAND ${CMAKE_SOURCE_DIR}/tests/bare_root_test
           $<TARGET_FILE:corvane-builder> $<TARGET_FILE:corvane-builder-dynamic> $<TARGET_FILE:make_demo_rom>)
  set_tests_properties(bare_root PROPERTIES SKIP_RETURN_CODE 77)
  # How the release finds each library's notice.
  add_test(NAME third_party_notices COMMAND ${CMAKE_SOURCE_DIR}/tests/notices_test ${CMAKE_SOURCE_DIR}/tools)
  # How the archive libraries are fetched and cached: against an archive of
  # the test's own, and in a fresh clone against Debian's, with /etc/apt
  # compared before and after (root only: skipped otherwise).
  add_test(NAME build_deps COMMAND ${CMAKE_SOURCE_DIR}/tests/build_deps_test ${CMAKE_SOURCE_DIR}/tools archive)
  add_test(NAME build_deps_fresh_clone COMMAND ${CMAKE_SOURCE_DIR}/tests/build_deps_test ${CMAKE_SOURCE_DIR}/tools fresh-clone)
  set_tests_properties(build_deps_fresh_clone PROPERTIES SKIP_RETURN_CODE 77)
endif()

if(WIN32)
  # Starting wine once per test case would cost more than the tests; the
  # whole binary runs as one CTest test.
  add_test(NAME windows_tests COMMAND corvane_tests)
else()
  include(GoogleTest)
  gtest_discover_tests(corvane_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endif()
