// The customer file's content as bytes in memory: what a load makes of a file's
// bytes and which bytes a save writes. The file reader and writer follow the same
// rules; this form needs no file, so a fuzzer can feed it anything.
#pragma once

#include <span>

#include "customers/tkunde.h"

// The records that `bytes` hold, as loading a file of these bytes gives them.
// EInOutError(hinter_dateiende) when they are not a whole number of records.
KundenSpeicher kunden_aus_bytes(std::span<const char> bytes);

// The bytes a file of `liste` holds: every record as it is in memory, in list order.
inline std::span<const char> bytes_der_liste(const KundenListe &liste) noexcept {
    return {reinterpret_cast<const char *>(liste.begin()), liste.anzahl() * sizeof(TKunde)};
}
