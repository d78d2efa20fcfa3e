#include "customers/grosser_speicher.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

namespace {

constexpr std::size_t grosse_seite = std::size_t{2} << 20;

std::size_t aufgerundet(std::size_t bytes) { return (bytes + grosse_seite - 1) & ~(grosse_seite - 1); }

// madvise accepts MADV_HUGEPAGE also when huge pages are switched off; only the
// kernel's setting tells whether the advice will be taken.
bool grosse_seiten_eingeschaltet() {
    static const bool eingeschaltet = [] {
        std::ifstream einstellung("/sys/kernel/mm/transparent_hugepage/enabled");
        std::string zeile;
        std::getline(einstellung, zeile);
        return zeile.find("[always]") != std::string::npos || zeile.find("[madvise]") != std::string::npos;
    }();
    return eingeschaltet;
}

}  // namespace

void *grossen_block_anfordern(std::size_t bytes) {
    if (bytes < grosser_block_ab) {
        void *p = std::malloc(bytes == 0 ? 1 : bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    // One huge page more than asked for, so that a 2 MiB boundary lies within the
    // first; what lies before it and after the block goes back at once.
    if (bytes > SIZE_MAX - 2 * grosse_seite) throw std::bad_alloc();
    const std::size_t laenge = aufgerundet(bytes);
    const std::size_t gemappt = laenge + grosse_seite;
    void *roh = ::mmap(nullptr, gemappt, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (roh == MAP_FAILED) throw std::bad_alloc();
    const auto anfang = reinterpret_cast<std::uintptr_t>(roh);
    const std::uintptr_t ausgerichtet = (anfang + grosse_seite - 1) & ~std::uintptr_t{grosse_seite - 1};
    if (ausgerichtet > anfang) ::munmap(roh, ausgerichtet - anfang);
    const std::size_t danach = gemappt - (ausgerichtet - anfang) - laenge;
    if (danach > 0) ::munmap(reinterpret_cast<void *>(ausgerichtet + laenge), danach);
    return reinterpret_cast<void *>(ausgerichtet);
}

void grossen_block_freigeben(void *block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes < grosser_block_ab) {
        std::free(block);
        return;
    }
    ::munmap(block, aufgerundet(bytes));
}

void seiten_vorbereiten(void *block, std::size_t bytes) noexcept {
    if (!block || bytes < grosser_block_ab) return;
    // Only whole huge pages: one that reached past `bytes` would fault in room that
    // is only reserved, up to 2 MiB of it.
    const std::size_t ganze = bytes & ~(grosse_seite - 1);
    if (grosse_seiten_eingeschaltet() && ::madvise(block, ganze, MADV_HUGEPAGE) == 0) return;
#ifdef MADV_POPULATE_WRITE
    // No huge pages (switched off, or a kernel without them): fault the pages in
    // one call, far cheaper than one fault for every 4 KiB as the block is written.
    ::madvise(block, bytes, MADV_POPULATE_WRITE);
#endif
}
