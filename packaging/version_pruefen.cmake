# cmake -DVERSION=<project version> -DQUELLE=<source folder> -P version_pruefen.cmake
#
# The project's version (CMakeLists.txt) is the one that counts. The Debian changelog
# and the software-centre metadata repeat it, because their formats want it written
# out; this check fails when either names another, so a version bump cannot leave
# them behind.
if(NOT VERSION OR NOT QUELLE)
  message(FATAL_ERROR "usage: cmake -DVERSION=... -DQUELLE=... -P version_pruefen.cmake")
endif()

file(STRINGS "${QUELLE}/debian/changelog" kopf LIMIT_COUNT 1)
if(NOT kopf MATCHES "^kunden \\(([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog: first line is no entry for kunden: ${kopf}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "debian/changelog names version ${CMAKE_MATCH_1}, the project is ${VERSION}: "
                      "add a changelog entry for ${VERSION} (dch -v ${VERSION})")
endif()

file(READ "${QUELLE}/packaging/org.example.kunden.metainfo.xml" metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]+)\"")
  message(FATAL_ERROR "the metainfo file lists no release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the metainfo's latest release is ${CMAKE_MATCH_1}, the project is ${VERSION}: "
                      "add a <release> for ${VERSION} at the top of <releases>")
endif()
message(STATUS "package version ${VERSION}: debian/changelog and metainfo agree")
