// Where the customer list keeps its records: the vector type and its allocator, the
// room a loaded list is given, and how the pages of a block are got before they are
// written whole (by a load).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "customers/grosser_speicher.h"

struct TKunde;

// Growing a vector of records need not zero what is about to be overwritten (a bulk
// read, a sort buffer): this allocator leaves records it constructs without
// arguments uninitialised. Every record the list itself hands out is zeroed
// explicitly (see KundenListe::neues_element). A large list gets a block of its own,
// aligned for huge pages (see grosser_speicher.h).
template <class T>
struct OhneNullenAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = OhneNullenAllocator<U>;
    };
    using std::allocator<T>::allocator;

    T *allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T *>(grossen_block_anfordern(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept { grossen_block_freigeben(p, n * sizeof(T)); }

    template <class U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

using KundenSpeicher = std::vector<TKunde, OhneNullenAllocator<TKunde>>;

// The capacity a list loaded with `anzahl` records is given: room for customers
// entered after loading, so that the first of them does not copy the whole list to
// a larger block. The room is only reserved: pages never written take no memory.
constexpr std::size_t kapazitaet_nach_laden(std::size_t anzahl) noexcept { return anzahl + anzahl / 8 + 64; }

// Which kind of page the next piece of a block gets, from what the pieces before it
// cost. A cold huge page costs milliseconds, so only one is tried, first, where huge
// pages freed a moment before are still to be had; then two small pieces, whose cost
// is the lower of the two (one may have met a busy moment of the machine). Huge pages
// stay only if the one tried cost no more than the small ones, and only until two in
// a row cost more than twice as much (the cheap ones used up; one alone may have met
// a busy moment, or a block the host had taken back, among cheap ones).
class Seitenwahl {
public:
    // Whether the next piece should get huge pages.
    bool gross() const noexcept;

    // What the last piece cost, in nanoseconds a byte, all of it got as huge pages
    // (`gross`) or all as small ones.
    void gemessen(bool gross, double ns_je_byte) noexcept;

private:
    bool gross_gemessen_ = false;
    double kosten_gross_ = 0;
    int kleine_proben_ = 0;  // small pieces measured, of two
    double kosten_klein_ = 0;
    bool gross_bleibt_ = false;
    int teure_ = 0;  // huge pieces in a row that cost too much
};

// Gets the pages of a block that is about to be written whole, front to back, one
// piece after the other, each just before it is written, so that the piece is still
// in the cache when it is filled.
//
// Which pages are cheapest is measured, not assumed (Seitenwahl): huge pages need one
// fault for 2 MiB where small ones need 512, but on a virtual machine whose host has
// taken back the memory the system has not used lately, the first touch of each huge
// page costs several times what the small pages of the same 2 MiB cost. Only what is
// to be written is touched: huge pages only where a whole one lies within it, never
// in room that is only reserved.
class Seitenbereiter {
public:
    // The first `bytes` bytes of `block` (from grossen_block_anfordern) are to be written.
    Seitenbereiter(void *block, std::size_t bytes) noexcept;

    // Gets the pages of the next piece and answers its length (0 once everything is
    // prepared); the piece starts where the one before ended. Where the system offers
    // no way to get pages ahead, the rest is one piece.
    std::size_t naechstes_stueck() noexcept;

private:
    char *block_;
    std::size_t bytes_;
    std::size_t bereit_ = 0;
    bool messbar_;
    Seitenwahl wahl_;
};

// Reads `bytes` bytes into `ziel` (from grossen_block_anfordern) through `lesen(char
// *wohin, std::size_t wieviel)`, which answers how many bytes came, fewer than asked
// only at the end of the file, one piece at a time as Seitenbereiter gets its pages.
// Answers how many bytes came.
template <class Lesen>
std::size_t stueckweise_lesen(void *ziel, std::size_t bytes, Lesen &&lesen) {
    Seitenbereiter bereiter(ziel, bytes);
    std::size_t gelesen = 0;
    for (std::size_t stueck; (stueck = bereiter.naechstes_stueck()) != 0;) {
        const std::size_t n = lesen(static_cast<char *>(ziel) + gelesen, stueck);
        gelesen += n;
        if (n < stueck) break;
    }
    return gelesen;
}

// Gets the pages of the first `bytes` bytes of `block` at once, as Seitenbereiter
// does, for a block that is written whole but not front to back.
void seiten_vorbereiten(void *block, std::size_t bytes) noexcept;
