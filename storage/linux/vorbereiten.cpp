/*
 * Ignores SIGXFSZ, so that exceeding the file size limit gives EFBIG instead of ending the
 * process.
 */
#include <csignal>

#include "storage/kundendatei.h"

void kundendatei_vorbereiten() { std::signal(SIGXFSZ, SIG_IGN); }
