# Checks that every #include of the project's sources points down or sideways, never up:
#   customers/  the customer data: the C++ standard library and the system only
#   storage/    the customer file: customers/ besides
#   window/     the window: customers/, storage/ and Qt
#   main.cpp    the program: the window and Qt only
# and that bench/, fuzz/ and tests/, which may use every layer, are used by nothing:
# each of them includes from the layers and its own folder, never from another one.
# Within the layers and main.cpp it also keeps the platforms apart: a file for every
# platform includes nothing of one, and one platform's part nothing of another's.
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
# The layers' folders are read with their subfolders (their platform folders);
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

# The platform seam. A platform's own parts are the files of its folder in a layer
# (customers/linux/, storage/windows/, ...; cmake/plattformen.cmake names them);
# everything else in the layers is the same on every platform and includes nothing of
# one: neither a platform folder's header nor a platform's system header. One
# platform's parts include nothing of another's. Above storage/, the file layer's
# inside (storage/plattform.h and storage/'s platform folders) is refused: the window
# has storage/kundendatei.h. Project headers are told apart by where they lie, the
# system's by name.
include("${CMAKE_CURRENT_LIST_DIR}/plattformen.cmake")
set(plattform_kopf_linux "^(unistd|fcntl|dirent|pthread|poll|pwd|grp|spawn|sched|termios|dlfcn|sys/[^/]+|linux/[^/]+)\\.h$")
set(plattform_kopf_windows "^(windows|win[a-z0-9]+|[a-z]+api|sddl|shlobj|shlwapi|ntdef|ntstatus|io|direct)\\.h$")
set(plattform_beispiel_linux "<unistd.h>, <sys/*.h> and their kind")
set(plattform_beispiel_windows "<windows.h> and its kind")
list(JOIN kunden_plattformen "|" plattform_muster)
list(JOIN schichten "|" schichten_muster)
# "<layer>" in these is the layer of the file that breaks the rule.
foreach(plattform IN LISTS kunden_plattformen)
  set(wessen_${plattform} "${kunden_system_${plattform}}'s")
  if(kunden_system_${plattform} MATCHES "s$")
    set(wessen_${plattform} "${kunden_system_${plattform}}'")
  endif()
endforeach()
foreach(plattform IN LISTS kunden_plattformen)
  set(fremde "")
  foreach(andere IN LISTS kunden_plattformen)
    if(NOT andere STREQUAL plattform)
      list(APPEND fremde "${wessen_${andere}} (<layer>/${andere}/, ${plattform_beispiel_${andere}})")
    endif()
  endforeach()
  list(JOIN fremde ", " fremde)
  set(beschreibung_plattform_${plattform} "${wessen_${plattform}} parts (<layer>/${plattform}/) include nothing of ${fremde}")
endforeach()
string(REPLACE "|" "/, <layer>/" ordner_beispiele "<layer>/${plattform_muster}/")
foreach(teil IN LISTS schichten)
  string(REPLACE "<layer>" "${teil}" ordner_${teil} "${ordner_beispiele}")
endforeach()
set(beschreibung_gemeinsam_customers
    "customers/' files for every platform include nothing of one: that belongs in the platform's folder (${ordner_customers})")
set(beschreibung_gemeinsam_storage
    "storage/'s files for every platform reach the platform through storage/plattform.h alone, never a platform's folder (${ordner_storage}) or system headers")
set(beschreibung_gemeinsam_window
    "window/'s files for every platform include nothing of one: that belongs in the platform's folder (${ordner_window})")
set(beschreibung_gemeinsam_programm
    "main.cpp is the same on every platform: no platform's folder or system headers")
set(beschreibung_nahtstelle
    "storage/plattform.h and storage/'s platform folders are the file layer's inside: above storage/, the customer file is storage/kundendatei.h")

# The platform a file of the project belongs to, or "" for one of every platform.
function(plattform_von datei ergebnis)
  set(gefunden "")
  if("${datei}" MATCHES "^(${schichten_muster})/(${plattform_muster})/")
    set(gefunden "${CMAKE_MATCH_2}")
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
        if(NOT teil STREQUAL "storage" AND ziel MATCHES "^storage/(plattform\\.h$|(${plattform_muster})/)")
          set(grund "${beschreibung_nahtstelle}")
        else()
          set(ziel_plattform "")
          if(ordner IN_LIST ordner_des_projekts)
            plattform_von("${ziel}" ziel_plattform)
          else()
            string(TOLOWER "${ziel}" kopf)
            foreach(plattform IN LISTS kunden_plattformen)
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
              string(REPLACE "<layer>" "${teil}" grund "${beschreibung_plattform_${eigene_plattform}}")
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
