/*
 * Copies raw bytes into a record list; a partial record throws.
 */
#include "storage/kundenbytes.h"

#include <cstring>

#include "storage/kundendatei.h"

KundenSpeicher kunden_aus_bytes(std::span<const char> bytes) {
    KundenSpeicher neu(anzahl_datensaetze(bytes.size()));
    // Empty input may have null pointers, which memcpy forbids.
    if (!bytes.empty()) std::memcpy(neu.data(), bytes.data(), bytes.size());
    return neu;
}
