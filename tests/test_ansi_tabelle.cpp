// The customer file's bytes for display and typed text for the file: every byte must
// read, and every character be written, as Qt's own Windows-1252 converter does it.
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include "window/ansi.h"

class TestAnsiTabelle : public QObject {
    Q_OBJECT
private slots:
    void jedes_byte_wie_der_konverter();
    void jedes_zeichen_wie_der_konverter();
    void text_am_stueck();
};

void TestAnsiTabelle::jedes_byte_wie_der_konverter() {
    QStringDecoder konverter("windows-1252");
    QVERIFY(konverter.isValid());
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        QCOMPARE(von_ansi(std::string_view(&c, 1)), konverter.decode(QByteArrayView(&c, 1)));
    }
}

void TestAnsiTabelle::jedes_zeichen_wie_der_konverter() {
    // Every character of the basic plane, alone: one byte, the converter's, or "?" where
    // the converter has none (it marks those with its substitute 0x1A, which is also
    // the byte of U+001A itself).
    QStringEncoder konverter("windows-1252");
    QVERIFY(konverter.isValid());
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const QString zeichen(QChar(static_cast<char16_t>(u)));
        const QByteArray b = konverter.encode(zeichen);
        const std::string erwartet(1, b.size() == 1 && (b[0] != '\x1a' || u == 0x1a) ? b[0] : '?');
        if (nach_ansi(zeichen, 1) != erwartet)
            QFAIL(qPrintable(QStringLiteral("U+%1 gives %2, the converter %3")
                                 .arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(QByteArray::fromStdString(nach_ansi(zeichen, 1)).toHex()))
                                 .arg(QString::fromLatin1(QByteArray::fromStdString(erwartet).toHex()))));
    }
    // Back and forth: each byte decoded and encoded again is the same byte.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        QCOMPARE(nach_ansi(von_ansi(std::string_view(&c, 1)), 1), std::string(1, c));
    }
}

void TestAnsiTabelle::text_am_stueck() {
    QCOMPARE(von_ansi(""), QString());
    QCOMPARE(von_ansi("Stra\xDF"
                      "e 5, \x80 9,99 \x84gut\x93"),
             QString::fromUtf8("Straße 5, € 9,99 „gut“"));
    // A NUL byte inside the field is a character like any other.
    QCOMPARE(von_ansi(std::string_view("a\0b", 3)), QString(QStringLiteral("a")) + QChar(0) + QLatin1Char('b'));
}

QTEST_APPLESS_MAIN(TestAnsiTabelle)
#include "test_ansi_tabelle.moc"
