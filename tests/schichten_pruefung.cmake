# Runs the build's include check on fixtures/schichten, a small tree with wrong-way
# includes among allowed ones (in the layers, the program's main.cpp, the benchmark,
# the fuzzer and the tests), and includes across the platform seam (the platform
# folders of customers/, storage/ and window/ reaching into each other, files for every
# platform reaching into one, the window into the file layer's inside), and checks that
# it fails naming exactly those, each with its rule.
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND ${CMAKE_COMMAND} -DWURZEL=${BAUM} -P ${PRUEFUNG}
  RESULT_VARIABLE ergebnis
  ERROR_VARIABLE ausgabe)
string(REGEX REPLACE "\n[ \t]*" "\n" ausgabe "${ausgabe}")

if(ergebnis EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong-way includes:\n${ausgabe}")
endif()
set(erwartet
  "customers/falsch.h includes unistd.h: customers/' files for every platform include nothing of one: that belongs in the platform's folder (customers/linux/, customers/windows/)"
  "customers/falsch.h includes customers/linux/eigen.h: customers/' files for every platform include nothing of one: that belongs in the platform's folder (customers/linux/, customers/windows/)"
  "customers/falsch.h includes window/ansi.h: customers/ may use only customers/, the C++ standard library and the system"
  "customers/linux/speicher.cpp includes windows.h: Linux's parts (customers/linux/) include nothing of Windows' (customers/windows/, <windows.h> and its kind)"
  "customers/linux/speicher.cpp includes customers/windows/eigen.h: Linux's parts (customers/linux/) include nothing of Windows' (customers/windows/, <windows.h> and its kind)"
  "customers/windows/speicher.cpp includes sys/mman.h: Windows' parts (customers/windows/) include nothing of Linux's (customers/linux/, <unistd.h>, <sys/*.h> and their kind)"
  "customers/windows/speicher.cpp includes customers/linux/eigen.h: Windows' parts (customers/windows/) include nothing of Linux's (customers/linux/, <unistd.h>, <sys/*.h> and their kind)"
  "storage/falsch.cpp includes QString: storage/ may use only customers/, storage/, the C++ standard library and the system"
  "storage/falsch.cpp includes ../customers/richtig.h: includes are written from the source root, without ../"
  "storage/falsch.cpp includes storage/linux/eigen.h: storage/'s files for every platform reach the platform through storage/plattform.h alone, never a platform's folder (storage/linux/, storage/windows/) or system headers"
  "storage/linux/falsch.cpp includes windows.h: Linux's parts (storage/linux/) include nothing of Windows' (storage/windows/, <windows.h> and its kind)"
  "storage/linux/falsch.cpp includes storage/windows/eigen.h: Linux's parts (storage/linux/) include nothing of Windows' (storage/windows/, <windows.h> and its kind)"
  "storage/windows/falsch.cpp includes unistd.h: Windows' parts (storage/windows/) include nothing of Linux's (storage/linux/, <unistd.h>, <sys/*.h> and their kind)"
  "storage/windows/falsch.cpp includes storage/linux/eigen.h: Windows' parts (storage/windows/) include nothing of Linux's (storage/linux/, <unistd.h>, <sys/*.h> and their kind)"
  "window/falsch.cpp includes storage/plattform.h: storage/plattform.h and storage/'s platform folders are the file layer's inside: above storage/, the customer file is storage/kundendatei.h"
  "window/falsch.cpp includes storage/windows/eigen.h: storage/plattform.h and storage/'s platform folders are the file layer's inside: above storage/, the customer file is storage/kundendatei.h"
  "window/falsch.cpp includes window/linux/eigen.h: window/'s files for every platform include nothing of one: that belongs in the platform's folder (window/linux/, window/windows/)"
  "window/falsch.cpp includes windows.h: window/'s files for every platform include nothing of one: that belongs in the platform's folder (window/linux/, window/windows/)"
  "window/falsch.h includes tests/hilfe_dialoge.h: window/ may use customers/, storage/, window/ and Qt"
  "window/linux/falsch.cpp includes windows.h: Linux's parts (window/linux/) include nothing of Windows' (window/windows/, <windows.h> and its kind)"
  "window/linux/falsch.cpp includes storage/linux/eigen.h: storage/plattform.h and storage/'s platform folders are the file layer's inside: above storage/, the customer file is storage/kundendatei.h"
  "window/linux/falsch.cpp includes window/windows/eigen.h: Linux's parts (window/linux/) include nothing of Windows' (window/windows/, <windows.h> and its kind)"
  "main.cpp includes unistd.h: main.cpp is the same on every platform: no platform's folder or system headers"
  "main.cpp includes storage/eigen.h: main.cpp, the program, may use only window/ and Qt"
  "main.cpp includes window/windows/eigen.h: main.cpp is the same on every platform: no platform's folder or system headers"
  "fuzz/falsch.cpp includes bench/eigen.h: fuzz/ may use every layer (customers/, storage/, window/), fuzz/ and Qt"
  "tests/falsch.cpp includes fuzz/eigen.h: tests/ may use every layer (customers/, storage/, window/), tests/ and Qt")
foreach(zeile IN LISTS erwartet)
  string(FIND "${ausgabe}" "\n${zeile}\n" stelle)
  if(stelle EQUAL -1)
    message(FATAL_ERROR "missing: ${zeile}\nthe check said:\n${ausgabe}")
  endif()
endforeach()
string(REGEX MATCHALL "\n[^\n]* includes [^\n]*" gemeldet "${ausgabe}")
list(LENGTH gemeldet anzahl)
list(LENGTH erwartet erwartet_anzahl)
if(NOT anzahl EQUAL erwartet_anzahl)
  message(FATAL_ERROR "expected the wrong-way includes above alone, the check said:\n${ausgabe}")
endif()
