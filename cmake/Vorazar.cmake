# Unity builds compile a few sources of a target as one translation unit: the headers and the
# templates they share are parsed and instantiated once per batch instead of once per source.
option(VORAZAR_UNITY_BUILD "Compile sources in small batches" ON)
set(VORAZAR_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity translation unit")

# The same warnings for every target of ours: libraries, programs, tests and benchmarks.
# VORAZAR_WERROR (on in CI) makes them fatal.
option(VORAZAR_WERROR "Treat warnings as errors" OFF)
set(vorazar_library_options -Wall -Wextra -Wno-missing-field-initializers -Werror=implicit-fallthrough)
if(VORAZAR_WERROR)
  list(APPEND vorazar_library_options -Werror)
endif()

# The installed copy's package is compiled and linked with the hardening Debian gives its own:
# the flags dpkg-buildflags prints for a package with every hardening feature on (fortify, the
# stack protector, format checks, read-only relocations bound at start). The build type keeps
# its optimisation and debug info, so dpkg's -g and -O go. scripts/package turns it on for its
# tree alone; the development and test trees keep their flags.
option(VORAZAR_PACKAGE_HARDENING "Compile and link with Debian's hardening flags (dpkg-buildflags)" OFF)
if(VORAZAR_PACKAGE_HARDENING)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # From the source folder, so its -ffile-prefix-map maps the sources to ".".
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              dpkg-buildflags --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE vorazar_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE vorazar_flags_status)
    if(NOT vorazar_flags_status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (the dpkg-dev package has it)")
    endif()
    separate_arguments(vorazar_flags UNIX_COMMAND "${vorazar_flags}")
    list(FILTER vorazar_flags EXCLUDE REGEX "^-(g|O)")
    set(vorazar_hardening_${kind} ${vorazar_flags})
  endforeach()
  # A package built without them would pass for hardened.
  if(NOT vorazar_hardening_CPPFLAGS MATCHES "-D_FORTIFY_SOURCE=" OR NOT vorazar_hardening_LDFLAGS MATCHES "-z,now")
    message(FATAL_ERROR "dpkg-buildflags gave no fortify or bindnow flags: "
                        "${vorazar_hardening_CPPFLAGS} ${vorazar_hardening_LDFLAGS}")
  endif()
  add_compile_options(${vorazar_hardening_CPPFLAGS} ${vorazar_hardening_CXXFLAGS})
  add_link_options(${vorazar_hardening_LDFLAGS})
  message(STATUS "Hardened: ${vorazar_hardening_CPPFLAGS} ${vorazar_hardening_CXXFLAGS} ${vorazar_hardening_LDFLAGS}")
endif()

function(vorazar_warnings target)
  target_compile_options(${target} PRIVATE ${vorazar_library_options})
endfunction()

function(vorazar_unity_build target)
  if(VORAZAR_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VORAZAR_UNITY_BATCH_SIZE})
    # GCC 12 warns of every coroutine frame type of one source "declared in the anonymous
    # namespace" of another once a batch joins them: noise that buries real warnings.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# One static library per source folder: every .cpp beside the folder's CMakeLists, and in the
# SUBDIRS named (the parts of one library kept in folders of their own).
# A folder without sources yet becomes an interface library, so dependants link it all the same.
function(vorazar_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS" ${ARGN})
  # Folders are added bottom up, so a library of ours not defined yet lies above this one.
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^vorazar_" AND NOT TARGET ${dep})
      message(FATAL_ERROR "${name} links ${dep}, which lies above it (or is added after it in src/CMakeLists.txt)")
    endif()
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(folder IN LISTS ARG_SUBDIRS)
    file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    file(GLOB folder_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND sources ${folder_sources})
    list(APPEND headers ${folder_headers})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    vorazar_warnings(${name})
    vorazar_unity_build(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# A test program's time limit; sanitized builds run several times slower and get four times it.
if(VORAZAR_SANITIZE)
  set(VORAZAR_TEST_TIMEOUT 1200)
else()
  set(VORAZAR_TEST_TIMEOUT 300)
endif()

include(GoogleTest)

# Registers each case of an X11 test program as a test of its own, listed when ctest runs, so a
# failure names its case and -R selects cases. PROPERTIES are the cases' (LABELS x11 is added);
# FILTER takes a subset of the cases, for a variant named by PREFIX.
function(vorazar_x11_cases target)
  cmake_parse_arguments(ARG "" "PREFIX;FILTER;TIMEOUT" "PROPERTIES" ${ARGN})
  set(filter)
  if(ARG_FILTER)
    set(filter TEST_FILTER ${ARG_FILTER})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${VORAZAR_TEST_TIMEOUT})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${ARG_PREFIX}" ${filter}
    PROPERTIES LABELS x11 TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES})
endfunction()

# One GoogleTest executable per test folder: every *Test.cpp beside the folder's CMakeLists, and
# in the SUBDIRS named (mirroring a library's SUBDIRS).
# GUI uses a QApplication (offscreen unless a display is set) in place of a QCoreApplication.
function(vorazar_test name)
  cmake_parse_arguments(ARG "GUI" "" "DEPS;LABELS;SUBDIRS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(folder IN LISTS ARG_SUBDIRS)
    file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*Test.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  add_executable(${name} ${sources})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE vorazar_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE vorazar_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  vorazar_warnings(${name})
  vorazar_unity_build(${name})
  if("x11" IN_LIST ARG_LABELS)
    vorazar_x11_cases(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${VORAZAR_TEST_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

function(vorazar_benchmark name)
  # OWN_MAIN: the program has its own main (to print ratios after the run). WIDGETS_MAIN: the
  # shared main of the benchmarks that paint widgets offscreen.
  cmake_parse_arguments(ARG "OWN_MAIN;WIDGETS_MAIN" "" "DEPS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  vorazar_warnings(${name})
  if(ARG_WIDGETS_MAIN)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench/BenchWidgetsMain.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} Qt6::Widgets benchmark::benchmark)
  elseif(ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  endif()
endfunction()
