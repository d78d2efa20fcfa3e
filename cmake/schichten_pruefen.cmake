# Checks that every #include in the layers points down or sideways, never up:
#   customers/  the customer data: the C++ standard library and the system only
#   storage/    the customer file: customers/ besides
#   window/     the window: customers/, storage/ and Qt
# The link graph of the targets already keeps a lower layer from linking a higher one;
# this catches a header that is included without anything to link, and says why.
# Run as  cmake -DWURZEL=<source root> -P schichten_pruefen.cmake  (the build does so
# before it compiles a layer).
cmake_minimum_required(VERSION 3.25)

if(NOT WURZEL)
  message(FATAL_ERROR "WURZEL (the source root) is not set")
endif()

# What each layer may include from the program's own folders, and whether Qt.
set(erlaubt_customers customers)
set(erlaubt_storage customers storage)
set(erlaubt_window customers storage window)
set(qt_customers OFF)
set(qt_storage OFF)
set(qt_window ON)
set(beschreibung_customers "customers/ may use only customers/, the C++ standard library and the system")
set(beschreibung_storage "storage/ may use only customers/, storage/, the C++ standard library and the system")
set(beschreibung_window "window/ may use customers/, storage/, window/ and Qt")

set(verstoesse "")
foreach(schicht customers storage window)
  file(GLOB_RECURSE dateien RELATIVE "${WURZEL}" "${WURZEL}/${schicht}/*.h" "${WURZEL}/${schicht}/*.cpp")
  list(SORT dateien)
  foreach(datei IN LISTS dateien)
    file(STRINGS "${WURZEL}/${datei}" zeilen REGEX "^[ \t]*#[ \t]*include")
    foreach(zeile IN LISTS zeilen)
      if(NOT zeile MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
        continue()
      endif()
      set(ziel "${CMAKE_MATCH_1}")
      set(grund "")
      if(ziel MATCHES "\\.\\./")
        set(grund "includes are written from the source root, without ../")
      elseif(ziel MATCHES "^(customers|storage|window)/")
        set(ordner "${CMAKE_MATCH_1}")
        if(NOT ordner IN_LIST erlaubt_${schicht})
          set(grund "${beschreibung_${schicht}}")
        endif()
      elseif(ziel MATCHES "^Q[A-Za-z]" AND NOT qt_${schicht})
        set(grund "${beschreibung_${schicht}}")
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
