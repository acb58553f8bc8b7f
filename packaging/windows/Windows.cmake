# The Windows installer. `cpack` in the build tree (after a build) writes
# forgebench-<version>-win64.exe (NSIS; makensis runs on Linux too). It
# installs into one folder: the program and its console face forgebench.com,
# the Qt libraries and the plugins it loads, the compiler's runtime libraries
# and the licences, with a Start-menu entry and an uninstaller (Uninstall.exe;
# /S runs either silently).

# --- What is installed ---------------------------------------------------------
install(TARGETS forgebench forgebench_console RUNTIME DESTINATION .)

foreach(_lib Core Gui Widgets Svg)
  install(FILES $<TARGET_FILE:Qt6::${_lib}> DESTINATION .)
endforeach()

# Plugins, each in the folder of its type beside the program, where Qt looks:
# the Windows platform (and the offscreen one, for headless runs and tests),
# the native style, and the SVG image reader and icon engine the artwork needs.
foreach(_plugin QWindowsIntegrationPlugin QOffscreenIntegrationPlugin
                QWindowsVistaStylePlugin QSvgPlugin QSvgIconPlugin)
  if(NOT TARGET Qt6::${_plugin})
    message(FATAL_ERROR "The Qt for Windows in use has no ${_plugin}.")
  endif()
  get_target_property(_type Qt6::${_plugin} QT_PLUGIN_TYPE)
  install(FILES $<TARGET_FILE:Qt6::${_plugin}> DESTINATION ${_type})
endforeach()

# The compiler's runtime: the copies beside Qt's own libraries (the Qt build
# ships them, stripped), else the compiler's.
get_target_property(_qtcore Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(_qtbin "${_qtcore}" DIRECTORY)
foreach(_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  set(_path ${_qtbin}/${_dll})
  if(NOT EXISTS ${_path})
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
                    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    message(FATAL_ERROR "The runtime library ${_dll} was found neither beside Qt nor by the compiler.")
  endif()
  install(FILES ${_path} DESTINATION .)
endforeach()

install(FILES ${CMAKE_CURRENT_LIST_DIR}/THIRD-PARTY.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE
        DESTINATION licenses RENAME LiberationSans-OFL.txt)
# The GNU licences' texts, from the build machine (Debian: base-files).
foreach(_licence LGPL-3 GPL-3)
  if(NOT EXISTS /usr/share/common-licenses/${_licence})
    message(FATAL_ERROR "/usr/share/common-licenses/${_licence} is missing: the installer must carry it.")
  endif()
  install(FILES /usr/share/common-licenses/${_licence} DESTINATION licenses RENAME ${_licence}.txt)
endforeach()

# --- Its test --------------------------------------------------------------------
if(FORGEBENCH_TESTS)
  # Builds the installer, installs it silently under Wine into a scratch
  # folder, checks the files, starts the installed program and uninstalls it.
  # Skipped (77) without makensis.
  add_test(NAME WindowsInstaller
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../tests/windows-installer.sh
                   ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/WindowsInstaller
                   ${PROJECT_VERSION} ${CMAKE_CPACK_COMMAND})
  set_tests_properties(WindowsInstaller PROPERTIES
                       TIMEOUT 300
                       SKIP_RETURN_CODE 77
                       LABELS packaging)
endif()

# --- The installer -------------------------------------------------------------
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Forgebench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Forgebench developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "settings editor for Ravelin game-server Config.txt files")
set(CPACK_PACKAGE_FILE_NAME forgebench-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Forgebench)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Forgebench)
set(CPACK_PACKAGE_EXECUTABLES forgebench Forgebench)
set(CPACK_STRIP_FILES ON)

# A 64-bit installer for the 64-bit program.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_PACKAGE_NAME Forgebench)
set(CPACK_NSIS_DISPLAY_NAME "Forgebench ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME forgebench.exe)
set(CPACK_NSIS_MUI_ICON ${CMAKE_CURRENT_LIST_DIR}/forgebench.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_CURRENT_LIST_DIR}/forgebench.ico)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN forgebench.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# No PATH change: CPack's PATH editing cuts a PATH longer than NSIS's
# 1024-character strings.
set(CPACK_NSIS_MODIFY_PATH OFF)

include(CPack)
