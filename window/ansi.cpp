#include "window/ansi.h"

#include <algorithm>
#include <array>

namespace {

// Windows-1252 in both directions from one table: byte b stands for the character
// windows_1252[b]. The code page is Latin-1 but for 0x80 to 0x9F; the five bytes it
// leaves open there stand for the control characters of their own number, as the
// system's converters decode them. A table of our own, because one code page does
// not need ICU's converter, which takes over a megabyte from its first use.
constexpr std::array<char16_t, 256> windows_1252 = [] {
    // clang-format off
    constexpr char16_t von_80_bis_9f[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
    };
    // clang-format on
    std::array<char16_t, 256> t{};
    for (std::size_t b = 0; b < t.size(); ++b)
        t[b] = (b >= 0x80 && b <= 0x9F) ? von_80_bis_9f[b - 0x80] : static_cast<char16_t>(b);
    return t;
}();

// The byte for one character, or "?" when the code page lacks it.
char als_byte(char16_t c) {
    if (c < windows_1252.size() && windows_1252[c] == c) return static_cast<char>(c);
    const auto *const von = windows_1252.begin() + 0x80, *const bis = windows_1252.begin() + 0xA0;
    const auto *const treffer = std::find(von, bis, c);
    return treffer != bis ? static_cast<char>(treffer - windows_1252.begin()) : '?';
}

}  // namespace

std::string nach_ansi(const QString &text, std::size_t hoechstens) {
    std::string bytes;
    bytes.reserve(std::min(hoechstens, static_cast<std::size_t>(text.size())));
    // Only the characters that will be stored are converted: a pasted megabyte
    // costs no more than a name. Each character becomes exactly one byte; one
    // outside the basic plane (a surrogate pair) is one character too.
    for (qsizetype i = 0; i < text.size() && bytes.size() < hoechstens; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += '?';
            ++i;
        } else {
            bytes += als_byte(c.unicode());
        }
    }
    return bytes;
}

QString von_ansi(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar *ziel = text.data();
    for (const char c : bytes) *ziel++ = QChar(windows_1252[static_cast<unsigned char>(c)]);
    return text;
}
