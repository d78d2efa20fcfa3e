# Configures the project for a system without a platform folder (macOS) in a new
# temporary folder (the build tree may be another user's), and checks that the
# configure stops with the message that names the folders it lacks.
cmake_minimum_required(VERSION 3.25)
set(basis "$ENV{TMPDIR}")
if(NOT basis)
  set(basis /tmp)
endif()
string(RANDOM LENGTH 12 zufall)
set(BAUORDNER "${basis}/kunden-plattform-fehlt-${zufall}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${QUELLE} -B ${BAUORDNER} -G ${GENERATOR} -DCMAKE_SYSTEM_NAME=Darwin -DKUNDEN_TESTS=OFF
          -DKUNDEN_BENCH=OFF
  RESULT_VARIABLE ergebnis
  OUTPUT_VARIABLE ausgabe
  ERROR_VARIABLE ausgabe)
file(REMOVE_RECURSE "${BAUORDNER}")
string(REGEX REPLACE "[ \t\n]+" " " ausgabe "${ausgabe}")
if(ergebnis EQUAL 0)
  message(FATAL_ERROR "the configure for Darwin went through:\n${ausgabe}")
endif()
set(erwartet "CMake Error at CMakeLists.txt:[0-9]+ \\(message\\): Kunden is built for Linux and Windows; this system \\(Darwin\\) has no platform folder: storage/darwin/, customers/darwin/, window/darwin/")
if(NOT ausgabe MATCHES "${erwartet}")
  message(FATAL_ERROR "the configure for Darwin stopped without naming the missing folders:\n${ausgabe}")
endif()
