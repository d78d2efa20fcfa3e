// Blocks of memory for the customer list and the sort's place numbers: many
// megabytes, written once from front to back, whose pages should come cheaply.
#pragma once

#include <cstddef>

// The size from which a block is mapped on its own, aligned to a huge page, instead
// of coming from the heap.
inline constexpr std::size_t grosser_block_ab = std::size_t{4} << 20;

// A block of at least `bytes` bytes; blocks from grosser_block_ab on start on a 2 MiB
// boundary. Nothing is touched: pages that are never written take no memory.
// Throws std::bad_alloc.
void *grossen_block_anfordern(std::size_t bytes);

// Gives back a block of `bytes` bytes from grossen_block_anfordern.
void grossen_block_freigeben(void *block, std::size_t bytes) noexcept;

// The first `bytes` bytes of `block` are about to be written whole: the whole 2 MiB
// pages among them are backed by huge pages where the kernel gives them (one fault
// and no page-table walk per 2 MiB instead of per 4 KiB), and pre-faulted where it
// does not. The rest of the block stays untouched. Only a hint: nothing fails.
void seiten_vorbereiten(void *block, std::size_t bytes) noexcept;
