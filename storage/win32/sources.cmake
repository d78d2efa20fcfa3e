# The customer file's calls on Windows (storage/plattform.h), through the seam of
# systemaufrufe_win32.h. Windows 10 and later; the wide-character API throughout.
set(KUNDEN_DATEI_PLATTFORM_QUELLEN
  storage/win32/systemaufrufe_win32.cpp
  storage/win32/fehler_win32.cpp
  storage/win32/pfad_win32.cpp
  storage/win32/datei_win32.cpp
  storage/win32/ersetzen_win32.cpp
  storage/win32/kopie_win32.cpp)
# Authz asks whether a copy's owner may write the file (kopie_win32.cpp).
set(KUNDEN_DATEI_PLATTFORM_BIBLIOTHEKEN authz)
