# What a Windows build needs besides the compiler: Unicode Win32 declarations for Windows 10 and
# later, GoogleTest built from Debian's source package, and RapidJSON's headers (header-only) on
# an include path of their own, since the system include folder is not the target's.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

set(CORVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built with the project")
if(NOT EXISTS ${CORVANE_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found at ${CORVANE_GTEST_SOURCE} (Debian package googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${CORVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL SYSTEM)
# Its own code is not held to our warning flags.
foreach(target gtest gtest_main)
  target_compile_options(${target} PRIVATE -w)
endforeach()

set(CORVANE_RAPIDJSON_INCLUDE /usr/include/rapidjson CACHE PATH "RapidJSON's header folder")
set(corvane_third_party_include ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${corvane_third_party_include})
file(CREATE_LINK ${CORVANE_RAPIDJSON_INCLUDE} ${corvane_third_party_include}/rapidjson SYMBOLIC)
include_directories(SYSTEM ${corvane_third_party_include})

# Under wine every program start costs a second or more, so each test program is one test whose
# cases all run in one process (ctest --output-on-failure shows the case that failed and the
# reasons of skipped cases). Replaces GoogleTest's discovery for this build only. The programs
# run one at a time even under ctest -j: two wine programs at once have run out of time.
function(gtest_discover_tests target)
  add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
  set_tests_properties(${target} PROPERTIES TIMEOUT 1800 RESOURCE_LOCK wine)
endfunction()
