// Blocks of memory for the customer list and the sort's ranks, many
// megabytes each, and what the system offers for getting their pages: the system's
// own calls, behind functions that do nothing where a system lacks them.
#pragma once

#include <cstddef>

// The size from which a block is mapped on its own, aligned to a huge page, instead
// of coming from the heap.
inline constexpr std::size_t grosser_block_ab = std::size_t{4} << 20;

// A huge page, and the alignment of a large block.
inline constexpr std::size_t grosse_seite = std::size_t{2} << 20;

// The small page by which memory from the heap is rounded where its pages are got
// ahead; where the system's pages are larger, getting them ahead is refused and they
// come with their first touch.
inline constexpr std::size_t kleine_seite = std::size_t{4} << 10;

// `bytes` rounded up to whole huge pages: the length a large block is mapped with.
constexpr std::size_t auf_grosse_seiten(std::size_t bytes) noexcept {
    return (bytes + grosse_seite - 1) & ~(grosse_seite - 1);
}

// A block of at least `bytes` bytes; blocks from grosser_block_ab on start on a
// grosse_seite boundary where the system maps memory itself. Nothing is touched:
// pages that are never written take no memory. Throws std::bad_alloc.
void *grossen_block_anfordern(std::size_t bytes);

// Gives back a block of `bytes` bytes from grossen_block_anfordern.
void grossen_block_freigeben(void *block, std::size_t bytes) noexcept;

// Whether the system backs memory with huge pages when asked to (transparent huge
// pages switched on for memory that asks for them).
bool grosse_seiten_verfuegbar() noexcept;

// Asks for huge pages (`gross`) or for small ones in [anfang, anfang + bytes) of a
// large block; `anfang` on a page boundary. Only advice: nothing fails.
void seitenart_waehlen(void *anfang, std::size_t bytes, bool gross) noexcept;

// Faults in [anfang, anfang + bytes) for writing, in one call and without a fault for
// every page; `anfang` on a page boundary. Answers false where the system cannot.
bool seiten_einlagern(void *anfang, std::size_t bytes) noexcept;
