#include "storage/kundendatei.h"

// Windows stops no process for a file that grows too large: nothing to prepare.
void kundendatei_vorbereiten() {}
