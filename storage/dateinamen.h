// The names a save gives the files it makes beside the customer file, and the rules
// that tell them apart, the same on every platform. Each is a template over the
// character type: POSIX names are char, Windows names wchar_t, and a literal here is
// plain ASCII, widened one character at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dateinamen {

// A save's temporary files: ".kunden-<random part>.tmp". Where the platform's
// replacement keeps the old file under a name of its own until the new one is in
// place, that name ends ".alt".
inline constexpr std::string_view temp_vorne = ".kunden-";
inline constexpr std::string_view temp_hinten = ".tmp";
inline constexpr std::string_view alt_hinten = ".alt";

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
