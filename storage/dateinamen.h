// The names a save gives the files it makes beside the customer file, and the rules
// that tell them apart, the same on every platform. Each is a template over the
// character type: POSIX names are char, Windows names wchar_t, and a literal here is
// plain ASCII, widened one character at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dateinamen {

// A save's temporary files: ".kunden-<random part>.tmp". Where the platform's
// replacement keeps the old file under a name of its own until the new one is in
// place, that name ends ".alt".
inline constexpr std::string_view temp_vorne = ".kunden-";
inline constexpr std::string_view temp_hinten = ".tmp";
inline constexpr std::string_view alt_hinten = ".alt";

// Who made a save's file: the machine, and the process by its id and its start. A
// cleanup cannot rely on locks to tell a running save's file from a leftover, since
// locks do not cross machines on many shares; the name can. `rechner` is the machine as
// seen by its processes (a container or sandbox with its own process ids is another
// one), `start` a hash of when the process began, so that an id given again to a later
// process does not pass for the one that made the file.
struct Herkunft {
    std::uint64_t rechner = 0;
    std::uint32_t start = 0;
    std::uint32_t prozess = 0;
    bool operator==(const Herkunft &) const = default;
};

// The rule for a file a running save may hold: it is a leftover only where it was made
// on this machine and its process is known to be gone. `laeuft_noch(prozess, start)`
// answers whether that process runs, true also where the system cannot tell; whatever
// cannot be proven dead is left, hidden, for its own machine's next save.
template <class LaeuftNoch>
bool ist_verlassen(const Herkunft &rest, std::uint64_t dieser_rechner, LaeuftNoch laeuft_noch) {
    return rest.rechner == dieser_rechner && !laeuft_noch(rest.prozess, rest.start);
}

// FNV-1a: identities hashed into the fixed width of a name's fields.
inline std::uint64_t streuwert(std::string_view text, std::uint64_t wert = 0xcbf29ce484222325u) {
    for (const char c : text) wert = (wert ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return wert;
}

// The copy a save in place keeps: "<name>.sicherung-<16 hex digits>", the digits those
// of the file's identity (kennung in storage/kopiemarke.h), or of a random draw where
// that name is taken. No file a user named "<name>.sicherung" is ever taken for one.
inline constexpr std::string_view kopie_endung = ".sicherung-";

// The random part: 16 lowercase hex digits, the 64 bits of one draw.
inline constexpr std::size_t zufall_laenge = 16;

// The most characters one name may have (NAME_MAX on POSIX, a path component on
// Windows).
inline constexpr std::size_t name_hoechstens = 255;

// How long a load or save waits for another copy of the program to let go of the file.
inline constexpr int sperre_frist_ms = 5000;

template <class Zeichen>
std::basic_string<Zeichen> breit(std::string_view text) {
    return std::basic_string<Zeichen>(text.begin(), text.end());
}

template <class Zeichen>
std::basic_string<Zeichen> zufallsteil(std::uint64_t zufall) {
    constexpr std::string_view ziffern = "0123456789abcdef";
    std::basic_string<Zeichen> teil;
    for (std::size_t i = 0; i < zufall_laenge; ++i, zufall >>= 4) teil += static_cast<Zeichen>(ziffern[zufall & 0xf]);
    return teil;
}

template <class Zeichen>
bool ist_zufallsteil(std::basic_string_view<Zeichen> teil) {
    return teil.size() == zufall_laenge && std::all_of(teil.begin(), teil.end(), [](Zeichen c) {
               return (c >= Zeichen('0') && c <= Zeichen('9')) || (c >= Zeichen('a') && c <= Zeichen('f'));
           });
}

// A temporary file's name, with its ending (temp_hinten, alt_hinten).
template <class Zeichen>
std::basic_string<Zeichen> tempname(std::uint64_t zufall, std::string_view hinten = temp_hinten) {
    return breit<Zeichen>(temp_vorne) + zufallsteil<Zeichen>(zufall) + breit<Zeichen>(hinten);
}

// Whether `name` is a temporary file's name with the ending `hinten`.
template <class Zeichen>
bool ist_tempname(std::basic_string_view<Zeichen> name, std::string_view hinten = temp_hinten) {
    const std::basic_string<Zeichen> vorne = breit<Zeichen>(temp_vorne), ende = breit<Zeichen>(hinten);
    return name.size() == vorne.size() + zufall_laenge + ende.size() && name.substr(0, vorne.size()) == vorne &&
           name.substr(vorne.size() + zufall_laenge) == ende &&
           ist_zufallsteil(name.substr(vorne.size(), zufall_laenge));
}

template <class Zeichen>
std::basic_string<Zeichen> hexfeld(std::uint64_t wert, std::size_t ziffern) {
    constexpr std::string_view hex = "0123456789abcdef";
    std::basic_string<Zeichen> feld(ziffern, Zeichen('0'));
    for (std::size_t i = ziffern; i-- > 0; wert >>= 4) feld[i] = static_cast<Zeichen>(hex[wert & 0xf]);
    return feld;
}

template <class Zeichen>
std::optional<std::uint64_t> hexfeld_lesen(std::basic_string_view<Zeichen> feld) {
    std::uint64_t wert = 0;
    for (const Zeichen c : feld) {
        if (c >= Zeichen('0') && c <= Zeichen('9'))
            wert = wert << 4 | static_cast<std::uint64_t>(c - Zeichen('0'));
        else if (c >= Zeichen('a') && c <= Zeichen('f'))
            wert = wert << 4 | static_cast<std::uint64_t>(c - Zeichen('a') + 10);
        else
            return std::nullopt;
    }
    return wert;
}

// The widths of the fields of a name with its maker: machine, start, process.
inline constexpr std::size_t rechner_ziffern = 16, start_ziffern = 8, prozess_ziffern = 8;

// A file a running save holds, named with its maker:
// ".kunden-<machine>-<start>-<process>-<random part><ending>". A plain tempname is
// kept for files no save holds any more (a finished copy put out of use).
template <class Zeichen>
std::basic_string<Zeichen> restname(const Herkunft &von, std::uint64_t zufall, std::string_view hinten = temp_hinten) {
    const std::basic_string<Zeichen> strich(1, Zeichen('-'));
    return breit<Zeichen>(temp_vorne) + hexfeld<Zeichen>(von.rechner, rechner_ziffern) + strich +
           hexfeld<Zeichen>(von.start, start_ziffern) + strich + hexfeld<Zeichen>(von.prozess, prozess_ziffern) +
           strich + zufallsteil<Zeichen>(zufall) + breit<Zeichen>(hinten);
}

// The maker of a file named by restname with the ending `hinten`; nullopt for any other
// name.
template <class Zeichen>
std::optional<Herkunft> herkunft_von(std::basic_string_view<Zeichen> name, std::string_view hinten = temp_hinten) {
    const std::basic_string<Zeichen> vorne = breit<Zeichen>(temp_vorne), ende = breit<Zeichen>(hinten);
    constexpr std::size_t felder = rechner_ziffern + 1 + start_ziffern + 1 + prozess_ziffern + 1 + zufall_laenge;
    if (name.size() != vorne.size() + felder + ende.size() || name.substr(0, vorne.size()) != vorne ||
        name.substr(vorne.size() + felder) != ende)
        return std::nullopt;
    const auto teil = name.substr(vorne.size(), felder);
    const std::size_t s1 = rechner_ziffern, s2 = s1 + 1 + start_ziffern, s3 = s2 + 1 + prozess_ziffern;
    if (teil[s1] != Zeichen('-') || teil[s2] != Zeichen('-') || teil[s3] != Zeichen('-') ||
        !ist_zufallsteil(teil.substr(s3 + 1)))
        return std::nullopt;
    const auto rechner = hexfeld_lesen(teil.substr(0, s1));
    const auto start = hexfeld_lesen(teil.substr(s1 + 1, start_ziffern));
    const auto prozess = hexfeld_lesen(teil.substr(s2 + 1, prozess_ziffern));
    if (!rechner || !start || !prozess) return std::nullopt;
    return Herkunft{*rechner, static_cast<std::uint32_t>(*start), static_cast<std::uint32_t>(*prozess)};
}

// The part of a copy's name before its digits: the file's name and the ending, the
// name cut where both would not fit in one name. Two names cut to the same stem still
// never share a copy: the digits differ, and the copy records whose it is.
template <class Zeichen>
std::basic_string<Zeichen> kopie_stamm(std::basic_string_view<Zeichen> name) {
    const std::size_t rest = name_hoechstens - kopie_endung.size() - zufall_laenge;
    return std::basic_string<Zeichen>(name.substr(0, std::min(name.size(), rest))) + breit<Zeichen>(kopie_endung);
}

template <class Zeichen>
std::basic_string<Zeichen> kopiename(std::basic_string_view<Zeichen> name, std::uint64_t ziffern) {
    return kopie_stamm(name) + zufallsteil<Zeichen>(ziffern);
}

// The digits of `kandidat` where it is named as a copy of `name`; empty if not.
template <class Zeichen>
std::basic_string<Zeichen> zufallsteil_der_kopie(std::basic_string_view<Zeichen> name,
                                                 std::basic_string_view<Zeichen> kandidat) {
    const std::basic_string<Zeichen> stamm = kopie_stamm(name);
    if (kandidat.size() != stamm.size() + zufall_laenge || kandidat.substr(0, stamm.size()) != stamm) return {};
    const auto teil = kandidat.substr(stamm.size());
    return ist_zufallsteil(teil) ? std::basic_string<Zeichen>(teil) : std::basic_string<Zeichen>{};
}

}  // namespace dateinamen
