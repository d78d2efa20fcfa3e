# What a Windows build adds (included from CMakeLists.txt when WIN32; the layers' Windows
# parts are their windows/ folders, picked as linux/ is): the program's icon and version
# resource, and the two packages, a zip and an NSIS installer. Works cross-compiled
# (cmake/mingw-w64-x86_64.cmake) and on Windows itself with Qt's MinGW kit.

# GCC 12 warns of an overlapping memcpy inside std::string that cannot happen (GCC bug
# 105329), with mingw's libstdc++ at -O3; with warnings as errors it would stop the build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-restrict)
endif()

# Windows 10 and later, the wide-character API; for the file layer (storage/windows/)
# and the tests that reach into it.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# kunden_windows_programm(TARGET): a windowed program (no console) with the icon, the
# application manifest and the version information Explorer shows. The icon is checked
# in, so that the build needs no image tools; it holds packaging/kunden-48.png and
# kunden-256.png and, for Explorer's lists and the taskbar, 16, 24 and 32 px images
# scaled down from the 256 px one (ImageMagick, Lanczos).
function(kunden_windows_programm ziel)
  set(KUNDEN_ICO "${PROJECT_SOURCE_DIR}/packaging/windows/kunden.ico")
  set(KUNDEN_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/kunden.manifest")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/kunden.manifest.in" "${KUNDEN_MANIFEST}" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/kunden.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/kunden.rc" @ONLY)
  target_sources(${ziel} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/kunden.rc")
  set_target_properties(${ziel} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()

# The runtime DLLs the mingw compiler's programs and Qt's DLLs need beside them.
set(KUNDEN_MINGW_LAUFZEIT)
if(MINGW)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE ort OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${ort}" OR NOT EXISTS "${ort}")
      # Qt's MinGW kit keeps them in the compiler's bin folder.
      get_filename_component(bin "${CMAKE_CXX_COMPILER}" DIRECTORY)
      set(ort "${bin}/${dll}")
    endif()
    if(EXISTS "${ort}")
      get_filename_component(ort "${ort}" REALPATH)
      list(APPEND KUNDEN_MINGW_LAUFZEIT "${ort}")
    else()
      message(WARNING "${dll} not found: the packages will lack it")
    endif()
  endforeach()
endif()

# kunden_windows_pakete(TARGET): `cmake --install` lays out the program as it is shipped
# (kunden.exe, exactly the Qt and runtime DLLs it loads, platforms\qwindows.dll,
# styles\qwindowsvistastyle.dll, the licence); the target `windows_pakete` strips it and
# makes the zip and, where makensis is found, the installer from that layout.
function(kunden_windows_pakete ziel)
  install(TARGETS ${ziel} RUNTIME DESTINATION .)
  install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
                ${KUNDEN_MINGW_LAUFZEIT} DESTINATION .)
  install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
  install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)

  set(name "kunden-${PROJECT_VERSION}")
  set(lage "${CMAKE_CURRENT_BINARY_DIR}/${name}-windows-x64")
  set(strip_befehle)
  if(CMAKE_STRIP)
    set(strip_befehle COMMAND ${CMAKE_COMMAND} "-DLAGE=${lage}" "-DSTRIP=${CMAKE_STRIP}"
                      -P "${PROJECT_SOURCE_DIR}/packaging/windows/strippen.cmake")
  endif()
  # Signed with the release's certificate where the environment names one
  # (packaging/windows/signieren.sh): kunden.exe after stripping, the uninstaller and
  # the installer as makensis writes them. The script is a shell script: a build on
  # Windows itself signs with signtool instead (docs/windows.md).
  set(signieren)
  set(signieren_nsis)
  if(CMAKE_HOST_UNIX)
    set(skript "${PROJECT_SOURCE_DIR}/packaging/windows/signieren.sh")
    set(signieren COMMAND bash "${skript}" "${lage}/kunden.exe")
    set(signieren_nsis "-DSIGNIEREN=${skript}")
  endif()
  find_program(KUNDEN_MAKENSIS makensis)
  set(installer_befehle)
  if(KUNDEN_MAKENSIS)
    set(listen "${CMAKE_CURRENT_BINARY_DIR}/installer")
    set(installer_befehle
      COMMAND ${CMAKE_COMMAND} -E make_directory "${listen}"
      COMMAND ${CMAKE_COMMAND} "-DLAGE=${lage}" "-DLISTEN=${listen}"
              -P "${PROJECT_SOURCE_DIR}/packaging/windows/dateiliste.cmake"
      COMMAND ${KUNDEN_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} "-DQUELLE=${lage}" "-DLISTEN=${listen}" ${signieren_nsis}
              "-DAUSGABE=${CMAKE_CURRENT_BINARY_DIR}/${name}-setup.exe"
              "${PROJECT_SOURCE_DIR}/packaging/windows/kunden.nsi")
  else()
    message(STATUS "makensis not found (Debian: nsis): the installer is not built")
  endif()
  add_custom_target(windows_pakete
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${lage}"
    COMMAND ${CMAKE_COMMAND} --install "${CMAKE_CURRENT_BINARY_DIR}" --prefix "${lage}"
    ${strip_befehle}
    ${signieren}
    COMMAND ${CMAKE_COMMAND} -E rm -f "${name}-windows-x64.zip"
    COMMAND ${CMAKE_COMMAND} -E tar cf "${name}-windows-x64.zip" --format=zip "${name}-windows-x64"
    ${installer_befehle}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    DEPENDS ${ziel}
    COMMENT "Packing ${name}-windows-x64.zip and ${name}-setup.exe"
    USES_TERMINAL VERBATIM)
endfunction()
