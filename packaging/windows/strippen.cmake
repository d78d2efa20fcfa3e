# Strips the debug information from every program and DLL of the installed layout in
# LAGE (the runtime DLLs come from the compiler with theirs): cmake -DLAGE=<folder>
# -DSTRIP=<strip> -P strippen.cmake
file(GLOB_RECURSE dateien "${LAGE}/*.exe" "${LAGE}/*.dll")
foreach(datei IN LISTS dateien)
  execute_process(COMMAND "${STRIP}" --strip-unneeded "${datei}" RESULT_VARIABLE ergebnis)
  if(NOT ergebnis EQUAL 0)
    message(FATAL_ERROR "${STRIP} failed on ${datei}")
  endif()
endforeach()
