// Sorting the customer list by customer number.
#pragma once

#include <cstddef>

#include "customers/tkunde.h"

// Puts the records into ascending order of kundennummer (signed comparison).
// Stable: customers with equal numbers keep their relative order, so the result
// is the one a plain exchange sort gives, byte for byte. Whole 80-byte records
// move; no number changes. A list already in order is only read, not written.
void nach_kundennummer_sortieren(KundenListe &liste);

// The widest digit, in bits, by which the sort distributes a range of `n` records in
// place: wider for a list so large that the buckets of a narrower digit would each
// outgrow the cache the cores share.
int breiteste_ziffer_im_platz(std::size_t n);

// Sorts as nach_kundennummer_sortieren does, with the same result, but every range it
// distributes in place takes a digit of `ziffer_bits` bits (fewer if the range's
// numbers need fewer, at most 12), whatever the range's size; 0 chooses by size. So
// the widths only very large lists take can be tried on small ones.
void nach_kundennummer_sortieren_mit_ziffer(KundenListe &liste, int ziffer_bits);
