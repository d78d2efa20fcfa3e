# The customer file's calls on Windows (storage/plattform.h), through the seam of
# systemaufrufe.h. Windows 10 and later; the wide-character API throughout.
set(KUNDEN_DATEI_PLATTFORM_QUELLEN
  storage/windows/systemaufrufe.cpp
  storage/windows/fehler.cpp
  storage/windows/pfad.cpp
  storage/windows/datei.cpp
  storage/windows/ziel.cpp
  storage/windows/anlage.cpp
  storage/windows/ersetzen.cpp
  storage/windows/kopie.cpp
  storage/windows/stand.cpp
  storage/windows/vorbereiten.cpp)
# Authz asks whether a copy's owner may write the file (kopie.cpp).
set(KUNDEN_DATEI_PLATTFORM_BIBLIOTHEKEN authz)
