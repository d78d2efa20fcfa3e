#include "window/programmstart.h"

#include "storage/kundendatei.h"

void programm_vorbereiten() { kundendatei_vorbereiten(); }
