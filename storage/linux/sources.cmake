# The customer file's calls on Linux and other POSIX systems (storage/plattform.h).
set(KUNDEN_DATEI_PLATTFORM_QUELLEN
  storage/linux/systemaufrufe.cpp
  storage/linux/datei.cpp
  storage/linux/ziel.cpp
  storage/linux/anlage.cpp
  storage/linux/ersetzen.cpp
  storage/linux/kopie.cpp
  storage/linux/vorbereiten.cpp)
