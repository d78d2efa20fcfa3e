# What the suites of a Windows build need beside them (they are named in
# CMakeLists.txt with Linux's). Cross-compiled, CTest runs each under wine through
# packaging/windows/pruefung/unter_wine.sh (CMAKE_CROSSCOMPILING_EMULATOR).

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
