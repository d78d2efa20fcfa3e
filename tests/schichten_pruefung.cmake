# Runs the build's include check on fixtures/schichten, a small tree with wrong-way
# includes among allowed ones (in the layers, the program's main.cpp, the benchmark,
# the fuzzer and the tests), and checks that it fails naming exactly those, each with
# its rule.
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
  "customers/falsch.h includes window/ansi.h: customers/ may use only customers/, the C++ standard library and the system"
  "storage/falsch.cpp includes QString: storage/ may use only customers/, storage/, the C++ standard library and the system"
  "storage/falsch.cpp includes ../customers/richtig.h: includes are written from the source root, without ../"
  "window/falsch.h includes tests/testhilfe.h: window/ may use customers/, storage/, window/ and Qt"
  "main.cpp includes storage/eigen.h: main.cpp, the program, may use only window/ and Qt"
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
