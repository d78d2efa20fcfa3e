#include "window/ansi.h"

#include <QStringEncoder>

namespace {
constexpr char ersatz_von_icu = '\x1a';  // what the encoder writes for an unmappable character
}

std::string nach_ansi(const QString &text, std::size_t hoechstens) {
    static QStringEncoder encoder("windows-1252");
    std::string bytes;
    bytes.reserve(hoechstens);
    // Only the characters that will be stored are converted: a pasted megabyte
    // costs no more than a name. Each character becomes exactly one byte.
    for (qsizetype i = 0; i < text.size() && bytes.size() < hoechstens;) {
        const QChar c = text[i];
        const qsizetype laenge = (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        if (c.unicode() < 0x80) {
            bytes += static_cast<char>(c.unicode());
        } else {
            const QByteArray b = encoder.encode(QStringView(text).mid(i, laenge));
            bytes += (b.size() == 1 && b[0] != ersatz_von_icu) ? b[0] : '?';
        }
        i += laenge;
    }
    return bytes;
}

QString von_ansi(std::string_view bytes) {
    // Windows-1252 is Latin-1 but for 0x80 to 0x9F. A table of those 32 characters
    // spares ICU's converter, which takes about 1 MB of memory from the first cell
    // the table draws; the five bytes the code page leaves open decode to
    // themselves, as ICU decodes them.
    static constexpr char16_t von_80_bis_9f[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar *ziel = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *ziel++ = (b & 0xE0) == 0x80 ? QChar(von_80_bis_9f[b - 0x80]) : QChar(b);
    }
    return text;
}
