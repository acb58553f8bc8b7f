# Windows builds: the registry's library, the program's icon and version
# information, and the tests that only mean something on Windows.

enable_language(RC)

target_link_libraries(forgebench_core PUBLIC advapi32)

set(FORGEBENCH_WINDOWS_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/forgebench.ico)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/forgebench.rc.in
               ${PROJECT_BINARY_DIR}/forgebench.rc @ONLY)
target_sources(forgebench PRIVATE ${PROJECT_BINARY_DIR}/forgebench.rc)

# forgebench.com: what a command prompt runs for `forgebench`, so that it
# waits for the command and gets its exit status (see the source). Plain
# Win32, linked statically.
add_executable(forgebench_console ${PROJECT_SOURCE_DIR}/packaging/windows/ConsoleLauncher.cpp)
set_target_properties(forgebench_console PROPERTIES OUTPUT_NAME forgebench SUFFIX .com
                      AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
if(MINGW)
  target_link_options(forgebench_console PRIVATE -static)
endif()

if(FORGEBENCH_TESTS)
  set(_windows_tests ${PROJECT_SOURCE_DIR}/os/tests/windows)
  # Runs a test on an X display of its own; such tests run alone.
  set(_on_display bash ${_windows_tests}/on-display.sh)

  # A GUI program, like forgebench.exe, that writes to its standard streams
  # after attachParentConsole(); the test reads them back, from pipes and from
  # a console of its own (which under Wine needs a display).
  add_executable(ConsoleProbe WIN32 ${_windows_tests}/ConsoleProbe.cpp)
  target_link_libraries(ConsoleProbe PRIVATE forgebench_core)
  add_executable(WindowsConsoleTest ${_windows_tests}/WindowsConsoleTest.cpp)
  target_link_libraries(WindowsConsoleTest PRIVATE forgebench_testmain_core)
  # The console launcher under the probe's name: it starts ConsoleProbe.exe.
  add_executable(ConsoleProbeLauncher ${PROJECT_SOURCE_DIR}/packaging/windows/ConsoleLauncher.cpp)
  set_target_properties(ConsoleProbeLauncher PROPERTIES OUTPUT_NAME ConsoleProbe SUFFIX .com
                        AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
  if(MINGW)
    target_link_options(ConsoleProbeLauncher PRIVATE -static)
  endif()
  add_dependencies(WindowsConsoleTest ConsoleProbe ConsoleProbeLauncher)
  add_test(NAME WindowsConsoleTest
           COMMAND ${_on_display} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:WindowsConsoleTest>)

  # The remembered location in the registry, through the program itself:
  # `wine reg add` puts a value there, the program starts with it and stores
  # it again at exit, `wine reg query` reads what it stored. It uses the
  # user's own key in the Wine prefix.
  add_test(NAME RegistryRoundTrip
           COMMAND ${_on_display} bash ${_windows_tests}/registry-round-trip.sh
                   $<TARGET_FILE:forgebench> ${PROJECT_SOURCE_DIR}/examples/Config.txt
                   ${PROJECT_BINARY_DIR}/RegistryRoundTrip)

  # Which Qt for Windows scripts/test-windows.sh takes, and its checksum check.
  add_test(NAME QtArchiveChoice
           COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/windows/qt-archive-test.sh ${PROJECT_SOURCE_DIR}
                   ${PROJECT_BINARY_DIR}/QtArchiveChoice)
  set_tests_properties(QtArchiveChoice PROPERTIES TIMEOUT 120)

  set_tests_properties(WindowsConsoleTest RegistryRoundTrip PROPERTIES
                       RUN_SERIAL ON
                       TIMEOUT 240
                       SKIP_RETURN_CODE 77)
endif()
