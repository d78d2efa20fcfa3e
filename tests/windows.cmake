# The suites of a Windows build: those whose subject is the same on Windows (the list,
# the sort, the table's text, the window on Qt's offscreen platform) and the Win32 file
# layer's own. The POSIX file suites (rights, links, FIFOs, fork, /proc) stay with the
# Linux build. Cross-compiled, CTest runs each under wine through
# packaging/windows/unter_wine.sh (CMAKE_CROSSCOMPILING_EMULATOR).

# Qt's DLLs, the compiler's runtime and the platform and style plugins beside the test
# programs, where Windows looks for them first: the Qt they were built against may lie
# where the user who runs them (an ordinary user under wine) cannot read.
set(laufzeit "${CMAKE_CURRENT_BINARY_DIR}")
add_custom_target(windows_testlaufzeit
  COMMAND ${CMAKE_COMMAND} -E make_directory "${laufzeit}/platforms" "${laufzeit}/styles"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui>
          $<TARGET_FILE:Qt6::Widgets> $<TARGET_FILE:Qt6::Test> ${KUNDEN_MINGW_LAUFZEIT} "${laufzeit}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin>
          $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> "${laufzeit}/platforms"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> "${laufzeit}/styles"
  VERBATIM)
# Qt's translations folder, as the suites of the translation ask it (QLibraryInfo), is
# the one beside them: the Qt built here has none of its own.
if(KUNDEN_QTBASE_DE)
  file(WRITE "${laufzeit}/qt.conf" "[Paths]\nPrefix=.\nTranslations=translations\n")
  add_custom_command(TARGET windows_testlaufzeit POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${laufzeit}/translations"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${KUNDEN_QTBASE_DE}" "${laufzeit}/translations"
    VERBATIM)
endif()

set(KUNDEN_SCHRIFTEN "/usr/share/fonts/truetype/liberation" CACHE PATH
    "Where the offscreen platform finds Liberation Sans (as the program under test sees the folder)")

# kunden_test(NAME SOURCES files... LIBS libs... [LABELS labels...]), as on Linux.
function(kunden_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  target_compile_definitions(${name} PRIVATE KUNDEN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  add_dependencies(${name} windows_testlaufzeit)
  add_test(NAME ${name} COMMAND ${name})
  # Qt's offscreen platform on Windows takes its fonts from QT_QPA_FONTDIR alone: there
  # it finds Liberation Sans, which stands in for Arial on Linux too.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_FONTDIR=${KUNDEN_SCHRIFTEN}" LABELS "windows;${T_LABELS}"
    TIMEOUT 300)
endfunction()

kunden_test(test_kundenliste SOURCES test_kundenliste.cpp LIBS kundendaten)
kunden_test(test_sortierung_grosse_listen SOURCES test_sortierung_grosse_listen.cpp LIBS kundendaten)
kunden_test(test_kundenmodell SOURCES test_kundenmodell.cpp LIBS kundenfenster)
# The Win32 file layer: replace and in-place ways, sharing, devices, long and umlaut
# names, every call failing in turn, a full disk (KUNDEN_VOLLER_ORDNER in CTest's
# environment, see build.sh).
kunden_test(test_kundendatei_windows SOURCES test_kundendatei_windows.cpp LIBS kundendatei)

kunden_test(test_fenster SOURCES test_fenster.cpp LIBS kundenfenster)
kunden_test(test_tastatur SOURCES test_tastatur.cpp LIBS kundenfenster)
kunden_test(test_deutsch SOURCES test_deutsch.cpp LIBS kundenfenster)
kunden_test(test_ohne_uebersetzung SOURCES test_ohne_uebersetzung.cpp LIBS kundenfenster)
if(KUNDEN_QTBASE_DE)
  target_compile_definitions(test_ohne_uebersetzung PRIVATE KUNDEN_QTBASE_DE_EINGEBAUT)
endif()
kunden_test(test_bedienung SOURCES test_bedienung.cpp LIBS kundenfenster)
kunden_test(test_dateiwahl SOURCES test_dateiwahl.cpp LIBS kundenfenster)

# Two suites judge what only Windows itself has: the Windows-1252 table against Qt's
# ICU converter (the Qt built here has no ICU), and the window's layout to the pixel in
# the system's own fonts (under wine: FreeType without the system's hinting, a pixel
# taller, or wine's stand-ins for the system font). They run on Windows, not under wine.
if(NOT CMAKE_CROSSCOMPILING)
  kunden_test(test_ansi_tabelle SOURCES test_ansi_tabelle.cpp LIBS kundentabellentext)
  kunden_test(test_darstellung SOURCES test_darstellung.cpp LIBS kundenfenster)
endif()
