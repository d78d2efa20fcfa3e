#include "customers/kundenspeicher.h"

#include <algorithm>
#include <chrono>

namespace {

// A piece: one huge page, which stays in the cache between getting its pages and
// being written. Small, so that a measurement that turns out dear costs little: a
// cold huge page costs a few milliseconds more than its small pages.
constexpr std::size_t stueck = grosse_seite;

// Huge pages count as dear from this many times the cost of small ones: cold, they
// cost about seven times as much.
constexpr double teuer_ab = 2;

}  // namespace

bool Seitenwahl::gross() const noexcept {
    if (!gross_gemessen_) return true;
    return kleine_proben_ == 2 && gross_bleibt_;
}

void Seitenwahl::gemessen(bool gross, double ns_je_byte) noexcept {
    if (!gross) {
        if (kleine_proben_ == 2) return;
        kosten_klein_ = kleine_proben_++ == 0 ? ns_je_byte : std::min(kosten_klein_, ns_je_byte);
        if (kleine_proben_ == 2) gross_bleibt_ = gross_gemessen_ && kosten_gross_ <= kosten_klein_;
    } else if (!gross_gemessen_) {
        gross_gemessen_ = true;
        kosten_gross_ = ns_je_byte;
    } else if (kleine_proben_ == 2) {
        teure_ = ns_je_byte > teuer_ab * kosten_klein_ ? teure_ + 1 : 0;
        if (teure_ == 2) gross_bleibt_ = false;
    }
}

Seitenbereiter::Seitenbereiter(void *block, std::size_t bytes) noexcept
    : block_(static_cast<char *>(block)), bytes_(bytes), messbar_(block != nullptr && bytes >= grosser_block_ab) {}

std::size_t Seitenbereiter::naechstes_stueck() noexcept {
    const std::size_t rest = bytes_ - bereit_;
    if (rest == 0) return 0;
    if (!messbar_) {
        bereit_ = bytes_;
        return rest;
    }
    const bool gross = grosse_seiten_verfuegbar() && wahl_.gross();
    const std::size_t laenge = std::min(rest, stueck);
    char *anfang = block_ + bereit_;
    // Huge pages only for whole ones: a huge page reaching past the end would fault
    // in room that is only reserved.
    const std::size_t ganze = gross ? laenge & ~(grosse_seite - 1) : 0;
    const auto vorher = std::chrono::steady_clock::now();
    if (ganze > 0) seitenart_waehlen(anfang, ganze, true);
    if (ganze < laenge) seitenart_waehlen(anfang + ganze, laenge - ganze, false);
    if (!seiten_einlagern(anfang, laenge)) {
        // No way to get pages ahead: the read faults them in, as huge pages where the
        // system has them, since nothing can be measured.
        if (grosse_seiten_verfuegbar()) {
            const std::size_t alle = rest & ~(grosse_seite - 1);
            if (alle > 0) seitenart_waehlen(anfang, alle, true);
        }
        bereit_ = bytes_;
        return rest;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - vorher).count() /
                      static_cast<double>(laenge);
    if (ganze == laenge || ganze == 0) wahl_.gemessen(ganze > 0, ns);
    bereit_ += laenge;
    return laenge;
}

void seiten_vorbereiten(void *block, std::size_t bytes) noexcept {
    Seitenbereiter bereiter(block, bytes);
    while (bereiter.naechstes_stueck() != 0) {
    }
}
