// Large blocks on Windows: reserved and committed address space from VirtualAlloc,
// whose pages take memory only once they are written, as mmap's do on Linux.
#include <windows.h>

#include <cstdint>
#include <new>

#include "customers/grosser_speicher.h"
#include "customers/seiten.h"

void *seiten_abbilden(std::size_t laenge) {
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

void seiten_freigeben(void *block, std::size_t) noexcept { ::VirtualFree(block, 0, MEM_RELEASE); }

// Windows gives large pages only to a process holding SeLockMemoryPrivilege, which a
// desktop program has not, and has no call that faults a range in for writing: the
// pages come as they are written.
bool grosse_seiten_verfuegbar() noexcept { return false; }
void seitenart_waehlen(void *, std::size_t, bool) noexcept {}
bool seiten_einlagern(void *, std::size_t) noexcept { return false; }
