// Sorting the customer list by customer number.
#pragma once

#include "customers/tkunde.h"

// Puts the records into ascending order of kundennummer (signed comparison).
// Stable: customers with equal numbers keep their relative order, so the result
// is the one a plain exchange sort gives, byte for byte. Whole 80-byte records
// move; no number changes. A list already in order is only read, not written.
void nach_kundennummer_sortieren(KundenListe &liste);
