#include "ansi.h"

#include <QStringDecoder>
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
    static QStringDecoder decoder("windows-1252");
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
