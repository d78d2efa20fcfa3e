# Checks that every #include of the project's sources points down or sideways, never up:
#   customers/  the customer data: the C++ standard library and the system only
#   storage/    the customer file: customers/ besides
#   window/     the window: customers/, storage/ and Qt
#   main.cpp    the program: the window and Qt only
# and that bench/, fuzz/ and tests/, which may use every layer, are used by nothing:
# each of them includes from the layers and its own folder, never from another one.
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
# The layers' folders are read with their subfolders (storage/posix/, storage/win32/);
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
      if(grund)
        string(APPEND verstoesse "\n  ${datei} includes ${ziel}: ${grund}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(verstoesse)
  message(FATAL_ERROR "Includes against the direction of the layers:${verstoesse}\n")
endif()
