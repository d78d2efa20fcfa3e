// Large blocks on Linux: anonymous mappings aligned to a huge page, with the kernel's
// advice for transparent huge pages.
#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <new>
#include <string>

#include "customers/grosser_speicher.h"
#include "customers/seiten.h"

void *seiten_abbilden(std::size_t laenge) {
    // One huge page more than asked for, so that a 2 MiB boundary lies within the
    // first; what lies before it and after the block goes back at once.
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

void seiten_freigeben(void *block, std::size_t laenge) noexcept { ::munmap(block, laenge); }

bool grosse_seiten_verfuegbar() noexcept {
    // madvise accepts MADV_HUGEPAGE also when huge pages are switched off; only the
    // kernel's setting tells whether the advice will be taken.
    static const bool verfuegbar = [] {
        try {
            std::ifstream einstellung("/sys/kernel/mm/transparent_hugepage/enabled");
            std::string zeile;
            std::getline(einstellung, zeile);
            return zeile.find("[always]") != std::string::npos || zeile.find("[madvise]") != std::string::npos;
        } catch (...) {
            return false;
        }
    }();
    return verfuegbar;
}

void seitenart_waehlen(void *anfang, std::size_t bytes, bool gross) noexcept {
    ::madvise(anfang, bytes, gross ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

bool seiten_einlagern(void *anfang, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    return ::madvise(anfang, bytes, MADV_POPULATE_WRITE) == 0;
#else
    (void)anfang;
    (void)bytes;
    return false;
#endif
}
