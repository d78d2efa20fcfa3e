// Large blocks on Windows: reserved and committed address space from VirtualAlloc,
// whose pages take memory only once they are written, as mmap's do on Linux.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "customers/grosser_speicher.h"

void *grossen_block_anfordern(std::size_t bytes) {
    if (bytes < grosser_block_ab) {
        void *p = std::malloc(bytes == 0 ? 1 : bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    if (bytes > SIZE_MAX - 2 * grosse_seite) throw std::bad_alloc();
    const std::size_t laenge = auf_grosse_seiten(bytes);
    // VirtualAlloc aligns to 64 KiB only and cannot give back part of a block: the
    // address of a 2 MiB boundary is found in a reservation one huge page larger, which
    // is released and taken again at that boundary. Another thread may take the room in
    // between, so this is tried a few times before an unaligned block is taken.
    for (int versuch = 0; versuch < 8; ++versuch) {
        void *roh = ::VirtualAlloc(nullptr, laenge + grosse_seite, MEM_RESERVE, PAGE_NOACCESS);
        if (!roh) throw std::bad_alloc();
        const auto anfang = reinterpret_cast<std::uintptr_t>(roh);
        const std::uintptr_t ausgerichtet = (anfang + grosse_seite - 1) & ~std::uintptr_t{grosse_seite - 1};
        ::VirtualFree(roh, 0, MEM_RELEASE);
        if (void *block = ::VirtualAlloc(reinterpret_cast<void *>(ausgerichtet), laenge, MEM_RESERVE | MEM_COMMIT,
                                         PAGE_READWRITE))
            return block;
    }
    void *block = ::VirtualAlloc(nullptr, laenge, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) throw std::bad_alloc();
    return block;
}

void grossen_block_freigeben(void *block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes < grosser_block_ab) {
        std::free(block);
        return;
    }
    ::VirtualFree(block, 0, MEM_RELEASE);
}

// Windows gives large pages only to a process holding SeLockMemoryPrivilege, which a
// desktop program has not, and has no call that faults a range in for writing: the
// pages come as they are written.
bool grosse_seiten_verfuegbar() noexcept { return false; }
void seitenart_waehlen(void *, std::size_t, bool) noexcept {}
bool seiten_einlagern(void *, std::size_t) noexcept { return false; }
