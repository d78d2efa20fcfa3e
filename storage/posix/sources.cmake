# The customer file's calls on Linux and other POSIX systems (storage/plattform.h).
set(KUNDEN_DATEI_PLATTFORM_QUELLEN
  storage/posix/systemaufrufe.cpp
  storage/posix/datei.cpp
  storage/posix/ziel.cpp
  storage/posix/anlage.cpp
  storage/posix/ersetzen.cpp
  storage/posix/kopie.cpp
  storage/posix/vorbereiten.cpp)
