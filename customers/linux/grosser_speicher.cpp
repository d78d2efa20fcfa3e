#include "customers/grosser_speicher.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>

#include <fstream>
#include <string>
#endif

namespace {

void *vom_heap(std::size_t bytes) {
    void *p = std::malloc(bytes == 0 ? 1 : bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

#ifdef __linux__

namespace {

bool ist_gross(std::size_t bytes) { return bytes >= grosser_block_ab; }

}  // namespace

void *grossen_block_anfordern(std::size_t bytes) {
    if (!ist_gross(bytes)) return vom_heap(bytes);
    // One huge page more than asked for, so that a 2 MiB boundary lies within the
    // first; what lies before it and after the block goes back at once.
    if (bytes > SIZE_MAX - 2 * grosse_seite) throw std::bad_alloc();
    const std::size_t laenge = auf_grosse_seiten(bytes);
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
    if (!ist_gross(bytes)) return std::free(block);
    ::munmap(block, auf_grosse_seiten(bytes));
}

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

#else

// Elsewhere a large block is an ordinary allocation, and its pages come as the
// system gives them: correct, if not as fast.

void *grossen_block_anfordern(std::size_t bytes) { return vom_heap(bytes); }

void grossen_block_freigeben(void *block, std::size_t) noexcept { std::free(block); }

bool grosse_seiten_verfuegbar() noexcept { return false; }

void seitenart_waehlen(void *, std::size_t, bool) noexcept {}

bool seiten_einlagern(void *, std::size_t) noexcept { return false; }

#endif
