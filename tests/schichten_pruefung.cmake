# Runs the build's include check on fixtures/schichten, a small tree with wrong-way
# includes among allowed ones (in the layers, the program's main.cpp, the benchmark,
# the fuzzer and the tests), and includes across the platform seam (storage/'s
# platform folders, a customers/ file and its _win32 twin, the window), and checks that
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
  "customers/falsch.h includes window/ansi.h: customers/ may use only customers/, the C++ standard library and the system"
  "storage/falsch.cpp includes QString: storage/ may use only customers/, storage/, the C++ standard library and the system"
  "storage/falsch.cpp includes ../customers/richtig.h: includes are written from the source root, without ../"
  "window/falsch.h includes tests/hilfe_dialoge.h: window/ may use customers/, storage/, window/ and Qt"
  "main.cpp includes storage/eigen.h: main.cpp, the program, may use only window/ and Qt"
  "fuzz/falsch.cpp includes bench/eigen.h: fuzz/ may use every layer (customers/, storage/, window/), fuzz/ and Qt"
  "tests/falsch.cpp includes fuzz/eigen.h: tests/ may use every layer (customers/, storage/, window/), tests/ and Qt"
  "customers/falsch.h includes unistd.h: customers/' files for every platform include nothing of one, which belongs in the platform's own file (a.cpp beside a_win32.cpp)"
  "customers/speicher.cpp includes windows.h: POSIX's parts (storage/posix/, a.cpp beside a_win32.cpp) include nothing of Windows' (storage/win32/, *_win32 files, <windows.h> and its kind)"
  "customers/speicher_win32.cpp includes sys/mman.h: Windows' parts (storage/win32/, *_win32 files) include nothing of POSIX's (storage/posix/, <unistd.h>, <sys/*.h> and their kind)"
  "storage/falsch.cpp includes storage/posix/eigen.h: storage/'s files for every platform reach the platform through storage/plattform.h alone, never storage/posix/, storage/win32/ or a platform's system headers"
  "storage/posix/falsch.cpp includes windows.h: POSIX's parts (storage/posix/, a.cpp beside a_win32.cpp) include nothing of Windows' (storage/win32/, *_win32 files, <windows.h> and its kind)"
  "storage/posix/falsch.cpp includes storage/win32/eigen.h: POSIX's parts (storage/posix/, a.cpp beside a_win32.cpp) include nothing of Windows' (storage/win32/, *_win32 files, <windows.h> and its kind)"
  "storage/win32/falsch.cpp includes unistd.h: Windows' parts (storage/win32/, *_win32 files) include nothing of POSIX's (storage/posix/, <unistd.h>, <sys/*.h> and their kind)"
  "storage/win32/falsch.cpp includes storage/posix/eigen.h: Windows' parts (storage/win32/, *_win32 files) include nothing of POSIX's (storage/posix/, <unistd.h>, <sys/*.h> and their kind)"
  "window/falsch.cpp includes storage/plattform.h: storage/plattform.h is the file layer's inside: above storage/, the customer file is storage/kundendatei.h"
  "window/falsch.cpp includes storage/win32/eigen.h: window/ is the same on every platform (it picks with Q_OS_WIN within a file): no platform's system headers, nothing of storage/posix/ or storage/win32/"
  "window/falsch.cpp includes windows.h: window/ is the same on every platform (it picks with Q_OS_WIN within a file): no platform's system headers, nothing of storage/posix/ or storage/win32/"
  "main.cpp includes unistd.h: main.cpp is the same on every platform: no platform's system headers")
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
