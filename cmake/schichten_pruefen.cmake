# Checks that every #include of the project's sources points down or sideways, never up:
#   customers/  the customer data: the C++ standard library and the system only
#   storage/    the customer file: customers/ besides
#   window/     the window: customers/, storage/ and Qt
#   main.cpp    the program: the window and Qt only
# and that bench/, fuzz/ and tests/, which may use every layer, are used by nothing:
# each of them includes from the layers and its own folder, never from another one.
# Within the layers and main.cpp it also keeps the platforms apart: a file for every
# platform includes nothing of one, and one platform's part nothing of the other's.
# The link graph of the targets already keeps a lower layer from linking a higher one;
# this catches a header that is included without anything to link, and says why.
# The layers are read with their subfolders; of bench/, fuzz/ and tests/ only the files
# directly in the folder: tests/fixtures holds trees made to break these rules, for the
# check's own test.
# Run as  cmake -DWURZEL=<source root> -P schichten_pruefen.cmake  (the build does so
# before it compiles anything).
cmake_minimum_required(VERSION 3.25)

if(NOT WURZEL)
  message(FATAL_ERROR "WURZEL (the source root) is not set")
endif()

# The project's own folders, which an include names first.
set(ordner_des_projekts customers storage window bench fuzz tests)

# Each group of sources: its files, what it may include from the project's own
# folders, whether Qt, and the rule as the message says it.
set(teile customers storage window programm bench fuzz tests)
foreach(teil customers storage window bench fuzz tests)
  set(dateien_${teil} "${teil}/*.h" "${teil}/*.cpp")
endforeach()
set(dateien_programm main.cpp)
# The layers' folders are read with their subfolders (storage/linux/, storage/windows/);
# bench/, fuzz/ and tests/ only at their top.
set(schichten customers storage window)

set(erlaubt_customers customers)
set(erlaubt_storage customers storage)
set(erlaubt_window customers storage window)
set(erlaubt_programm window)
set(erlaubt_bench customers storage window bench)
set(erlaubt_fuzz customers storage window fuzz)
set(erlaubt_tests customers storage window tests)
set(qt_customers OFF)
set(qt_storage OFF)
foreach(teil window programm bench fuzz tests)
  set(qt_${teil} ON)
endforeach()
set(beschreibung_customers "customers/ may use only customers/, the C++ standard library and the system")
set(beschreibung_storage "storage/ may use only customers/, storage/, the C++ standard library and the system")
set(beschreibung_window "window/ may use customers/, storage/, window/ and Qt")
set(beschreibung_programm "main.cpp, the program, may use only window/ and Qt")
foreach(teil bench fuzz tests)
  set(beschreibung_${teil} "${teil}/ may use every layer (customers/, storage/, window/), ${teil}/ and Qt")
endforeach()

# The platform seam. A platform's own parts are its folder of storage/ and, elsewhere in
# the layers, a file named for it (grosser_speicher_win32.cpp); the file such a twin
# stands beside (grosser_speicher.cpp) is the other platform's part. Everything else is
# the same on every platform: the file layer reaches its platform through
# storage/plattform.h, and the window picks with Q_OS_WIN inside a file, which a rule
# on includes cannot see. Project headers are told apart by where they lie, the
# system's by name.
set(plattformen posix win32)
set(plattform_ordner_posix "(storage|customers)/linux")
set(plattform_ordner_win32 "(storage|customers)/windows")
set(plattform_kopf_posix "^(unistd|fcntl|dirent|pthread|poll|pwd|grp|spawn|sched|termios|dlfcn|sys/[^/]+|linux/[^/]+)\\.h$")
set(plattform_kopf_win32 "^(windows|win[a-z0-9]+|[a-z]+api|sddl|shlobj|shlwapi|ntdef|ntstatus|io|direct)\\.h$")
set(plattform_name_win32 "_win32")
set(beschreibung_gemeinsam_customers
    "customers/' files for every platform include nothing of one, which belongs in the platform's own file (a.cpp beside a_win32.cpp)")
set(beschreibung_gemeinsam_storage
    "storage/'s files for every platform reach the platform through storage/plattform.h alone, never storage/linux/, storage/windows/ or a platform's system headers")
set(beschreibung_gemeinsam_window
    "window/ is the same on every platform (it picks with Q_OS_WIN within a file): no platform's system headers, nothing of storage/linux/ or storage/windows/")
set(beschreibung_gemeinsam_programm
    "main.cpp is the same on every platform: no platform's system headers")
set(beschreibung_plattform_posix
    "POSIX's parts (storage/linux/, a.cpp beside a_win32.cpp) include nothing of Windows' (storage/windows/, *_win32 files, <windows.h> and its kind)")
set(beschreibung_plattform_win32
    "Windows' parts (storage/windows/, *_win32 files) include nothing of POSIX's (storage/linux/, <unistd.h>, <sys/*.h> and their kind)")
set(beschreibung_nahtstelle "storage/plattform.h is the file layer's inside: above storage/, the customer file is storage/kundendatei.h")

# The platform a file of the project belongs to, or "" for one of every platform.
function(plattform_von datei ergebnis)
  set(gefunden "")
  get_filename_component(ordner "${datei}" DIRECTORY)
  get_filename_component(stamm "${datei}" NAME_WLE)
  get_filename_component(endung "${datei}" LAST_EXT)
  foreach(plattform IN LISTS plattformen)
    if("${datei}" MATCHES "^${plattform_ordner_${plattform}}/")
      set(gefunden ${plattform})
    endif()
  endforeach()
  if(NOT gefunden)
    if(stamm MATCHES "${plattform_name_win32}$")
      set(gefunden win32)
    elseif(EXISTS "${WURZEL}/${ordner}/${stamm}${plattform_name_win32}${endung}")
      set(gefunden posix)
    endif()
  endif()
  set(${ergebnis} "${gefunden}" PARENT_SCOPE)
endfunction()

set(verstoesse "")
foreach(teil IN LISTS teile)
  set(muster "")
  foreach(m IN LISTS dateien_${teil})
    list(APPEND muster "${WURZEL}/${m}")
  endforeach()
  if(teil IN_LIST schichten)
    file(GLOB_RECURSE dateien RELATIVE "${WURZEL}" ${muster})
  else()
    file(GLOB dateien RELATIVE "${WURZEL}" ${muster})
  endif()
  list(SORT dateien)
  foreach(datei IN LISTS dateien)
    file(STRINGS "${WURZEL}/${datei}" zeilen REGEX "^[ \t]*#[ \t]*include")
    foreach(zeile IN LISTS zeilen)
      if(NOT zeile MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
        continue()
      endif()
      set(ziel "${CMAKE_MATCH_1}")
      set(grund "")
      set(ordner "")
      if(ziel MATCHES "^([^/]+)/")
        set(ordner "${CMAKE_MATCH_1}")
      endif()
      if(ziel MATCHES "\\.\\./")
        set(grund "includes are written from the source root, without ../")
      elseif(ordner IN_LIST ordner_des_projekts)
        if(NOT ordner IN_LIST erlaubt_${teil})
          set(grund "${beschreibung_${teil}}")
        endif()
      elseif(ziel MATCHES "^Q[A-Za-z]" AND NOT qt_${teil})
        set(grund "${beschreibung_${teil}}")
      endif()
      if(NOT grund AND (teil IN_LIST schichten OR teil STREQUAL "programm"))
        if(ziel STREQUAL "storage/plattform.h" AND NOT teil STREQUAL "storage")
          set(grund "${beschreibung_nahtstelle}")
        else()
          set(ziel_plattform "")
          if(ordner IN_LIST ordner_des_projekts)
            plattform_von("${ziel}" ziel_plattform)
          else()
            string(TOLOWER "${ziel}" kopf)
            foreach(plattform IN LISTS plattformen)
              if(kopf MATCHES "${plattform_kopf_${plattform}}")
                set(ziel_plattform ${plattform})
              endif()
            endforeach()
          endif()
          if(ziel_plattform)
            plattform_von("${datei}" eigene_plattform)
            if(NOT eigene_plattform)
              set(grund "${beschreibung_gemeinsam_${teil}}")
            elseif(NOT eigene_plattform STREQUAL ziel_plattform)
              set(grund "${beschreibung_plattform_${eigene_plattform}}")
            endif()
          endif()
        endif()
      endif()
      if(grund)
        string(APPEND verstoesse "\n  ${datei} includes ${ziel}: ${grund}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(verstoesse)
  message(FATAL_ERROR "Includes against the direction of the layers or across the platform seam:${verstoesse}\n")
endif()
