// What the system's own calls give grosser_speicher.cpp: address space for a large
// block, mapped and given back whole. One file per platform (customers/linux/,
// customers/windows/) defines these and the page calls of grosser_speicher.h.
#pragma once

#include <cstddef>

// `laenge` bytes (whole huge pages) of fresh zero pages, starting on a grosse_seite
// boundary where the system lets the program choose; nothing is touched. Throws
// std::bad_alloc.
void *seiten_abbilden(std::size_t laenge);

// Gives back a block of `laenge` bytes from seiten_abbilden.
void seiten_freigeben(void *block, std::size_t laenge) noexcept;
