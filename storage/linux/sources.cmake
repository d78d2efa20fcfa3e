# The customer file's calls on Linux (storage/plattform.h), through the seam of
# systemaufrufe.h.
set(KUNDEN_DATEI_PLATTFORM_QUELLEN
  storage/linux/systemaufrufe.cpp
  storage/linux/fehler.cpp
  storage/linux/pfad.cpp
  storage/linux/datei.cpp
  storage/linux/ziel.cpp
  storage/linux/anlage.cpp
  storage/linux/ersetzen.cpp
  storage/linux/kopie.cpp
  storage/linux/stand.cpp
  storage/linux/vorbereiten.cpp)
