// Large blocks on every platform: small ones from the heap, large ones from the
// system's own calls (customers/seiten.h), which take memory only for the pages that
// are written.
#include "customers/grosser_speicher.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "customers/seiten.h"

void *grossen_block_anfordern(std::size_t bytes) {
    if (bytes < grosser_block_ab) {
        void *p = std::malloc(bytes == 0 ? 1 : bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    // Room for one huge page more than asked for, which the platform may need to find
    // a boundary.
    if (bytes > SIZE_MAX - 2 * grosse_seite) throw std::bad_alloc();
    return seiten_abbilden(auf_grosse_seiten(bytes));
}

void grossen_block_freigeben(void *block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes < grosser_block_ab) return std::free(block);
    seiten_freigeben(block, auf_grosse_seiten(bytes));
}
