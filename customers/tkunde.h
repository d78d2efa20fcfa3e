// The customer record and the customer list: the one kind of data this program keeps.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "customers/kundenspeicher.h"

// A counted string of capacity N: one length byte, then N single-byte characters
// (Windows-1252), of which the first `laenge` count. The bytes after them carry no
// meaning, but they belong to the record and travel with it unchanged.
template <std::size_t N>
struct ZaehlString {
    std::uint8_t laenge;
    char zeichen[N];

    static constexpr std::size_t kapazitaet = N;

    // The characters as a reader may use them. A foreign file may carry a length
    // byte above the capacity; it is clamped so that nothing reads past the field.
    std::string_view text() const noexcept { return {zeichen, laenge <= N ? laenge : N}; }

    // Sets the length to min(text length, N) and copies that many bytes; the bytes
    // after them are left as they are (zero in a new record).
    void setzen(std::string_view s) noexcept {
        const std::size_t n = s.size() < N ? s.size() : N;
        laenge = static_cast<std::uint8_t>(n);
        if (n != 0) std::memcpy(zeichen, s.data(), n);
    }
};

// The 80-byte customer record, the same bytes in memory and in the customer file.
struct TKunde {
    ZaehlString<10> vorname;
    ZaehlString<30> nachname;
    ZaehlString<25> strasse;
    ZaehlString<5> plz_ort;
    std::uint8_t frei[2];  // no field; zero in every record this program creates
    std::int32_t kundennummer;
};

// The file stores kundennummer little-endian and a record is copied to and from the
// file as raw bytes, so the program is built for little-endian machines only.
static_assert(std::endian::native == std::endian::little,
              "the customer file holds kundennummer little-endian; this build copies records as raw bytes");
static_assert(std::is_trivially_copyable_v<TKunde> && std::is_standard_layout_v<TKunde>);
static_assert(sizeof(TKunde) == 80);
static_assert(offsetof(TKunde, vorname) == 0);
static_assert(offsetof(TKunde, nachname) == 11);
static_assert(offsetof(TKunde, strasse) == 42);
static_assert(offsetof(TKunde, plz_ort) == 68);
static_assert(offsetof(TKunde, frei) == 74);
static_assert(offsetof(TKunde, kundennummer) == 76);

// The most customers the list may hold: as many rows as the table can show. The table
// keeps the sum of its 24-pixel rows' heights in an int (INT_MAX / 24 rows), and one
// more row would make the end of the list show empty or wrong. A load or an append
// that would go past it is refused before the list grows.
inline constexpr std::size_t hoechstens_kunden = 89'478'485;

// What the user reads when a list would pass hoechstens_kunden, by an append or a load.
inline constexpr const char *zu_viele_kunden_meldung = "Die Tabelle kann höchstens 89.478.485 Kunden zeigen";

// A list longer than hoechstens_kunden was asked for. Its message is what the user reads.
class ZuVieleKunden : public std::runtime_error {
public:
    ZuVieleKunden();
};

// Throws ZuVieleKunden when a list of `anzahl` customers would hold more than
// hoechstens_kunden. The list asks it before it grows, by an append or a load.
void anzahl_pruefen(std::size_t anzahl);

// The customer list: records in list order, addressed 0 to anzahl() - 1.
class KundenListe {
public:
    std::size_t anzahl() const noexcept { return daten_.size(); }
    bool leer() const noexcept { return daten_.empty(); }

    TKunde &operator[](std::size_t i) noexcept { return daten_[i]; }
    const TKunde &operator[](std::size_t i) const noexcept { return daten_[i]; }

    TKunde *begin() noexcept { return daten_.data(); }
    TKunde *end() noexcept { return daten_.data() + daten_.size(); }
    const TKunde *begin() const noexcept { return daten_.data(); }
    const TKunde *end() const noexcept { return daten_.data() + daten_.size(); }

    // Appends a customer from four texts already in Windows-1252 bytes, each cut to
    // its field's capacity, and numbers it by its index in the list.
    TKunde &kunde_anhaengen(std::string_view vorname, std::string_view nachname, std::string_view strasse,
                            std::string_view plz_ort);

    // Grows the list by one all-zero record and hands it out for filling. Throws
    // ZuVieleKunden, the list unchanged, when it holds hoechstens_kunden already.
    TKunde &neues_element();

    // Replaces the whole content at once (a load that has read a whole file). Throws
    // ZuVieleKunden, the list unchanged, when `neu` holds more than hoechstens_kunden.
    void ersetzen(KundenSpeicher &&neu);

private:
    KundenSpeicher daten_;
};
