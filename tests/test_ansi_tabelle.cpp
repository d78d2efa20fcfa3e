// The customer file's bytes for display and typed text for the file: every byte must
// read, and every character of the code page be written, as Qt's own Windows-1252
// converter does it; a character the code page lacks becomes what Windows' best fit
// makes of it, which on Windows the system itself is asked for.
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "window/ansi.h"

class TestAnsiTabelle : public QObject {
    Q_OBJECT
private slots:
    void jedes_byte_wie_der_konverter();
    void jedes_zeichen_wie_der_konverter();
    void naeherungen_data();
    void naeherungen();
    void jedes_zeichen_wie_windows();
    void text_am_stueck();
};

namespace {

QString hex(const std::string &bytes) { return QString::fromLatin1(QByteArray::fromStdString(bytes).toHex(' ')); }

QString zeichen_name(char32_t u) { return QStringLiteral("U+%1").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0')); }

// Qt's converters come from ICU, which the Qt built for Windows here lacks; on Linux
// a missing converter is a fault of the machine and fails the case.
bool ohne_konverter(bool gueltig) {
#ifdef Q_OS_WIN
    return !gueltig;
#else
    Q_UNUSED(gueltig);
    return false;
#endif
}

}  // namespace

void TestAnsiTabelle::jedes_byte_wie_der_konverter() {
    QStringDecoder konverter("windows-1252");
    if (ohne_konverter(konverter.isValid())) QSKIP("this Qt has no Windows-1252 converter (built without ICU)");
    QVERIFY(konverter.isValid());
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        QCOMPARE(von_ansi(std::string_view(&c, 1)), konverter.decode(QByteArrayView(&c, 1)));
    }
}

void TestAnsiTabelle::jedes_zeichen_wie_der_konverter() {
    // Every character of the basic plane that the code page holds, alone: the
    // converter's byte (the converter marks the others with its substitute 0x1A, which
    // is also the byte of U+001A itself). The nearest letters for the others are not
    // the converter's business.
    QStringEncoder konverter("windows-1252");
    if (ohne_konverter(konverter.isValid())) QSKIP("this Qt has no Windows-1252 converter (built without ICU)");
    QVERIFY(konverter.isValid());
    int im_code = 0;
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const QString zeichen(QChar(static_cast<char16_t>(u)));
        const QByteArray b = konverter.encode(zeichen);
        if (b.size() != 1 || (b[0] == '\x1a' && u != 0x1a)) continue;
        ++im_code;
        const std::string erwartet(1, b[0]);
        if (nach_ansi(zeichen, 1) != erwartet)
            QFAIL(qPrintable(QStringLiteral("%1 gives %2, the converter %3")
                                 .arg(zeichen_name(u), hex(nach_ansi(zeichen, 1)), hex(erwartet))));
    }
    // 251 characters, and the five bytes the code page leaves open, each its own.
    QCOMPARE(im_code, 256);
    // Back and forth: each byte decoded and encoded again is the same byte.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        QCOMPARE(nach_ansi(von_ansi(std::string_view(&c, 1)), 1), std::string(1, c));
    }
}

// Characters the code page lacks and the bytes Windows writes for them, as
// WideCharToMultiByte(1252) gives them (checked under wine as well).
void TestAnsiTabelle::naeherungen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    const auto u = [](const char *s) { return QString::fromUtf8(s); };
    QTest::newRow("polnisch") << u("ŁłĄąĘęŚśŹźŻżŃńĆć") << QByteArray("LlAaEeSsZzZzNnCc");
    QTest::newRow("tschechisch, slowakisch") << u("ČčŘřĚěŮůŇňŤťĎďĽľ") << QByteArray("CcRrEeUuNnTtDdLl");
    QTest::newRow("ungarisch, rumaenisch, tuerkisch") << u("ŐőŰűȘșŢţİıĞğŞş") << QByteArray("OoUu??TtIiGgSs");
    QTest::newRow("kroatisch, baltisch") << u("ĐđĀāĒēĪīŪūĢģĶķĻļŅņ")
                                         << QByteArray(
                                                "\xd0"
                                                "dAaEeIiUuGgKkLlNn");
    QTest::newRow("vietnamesisch") << u("ƠơƯưǍǎ") << QByteArray("OoUuAa");
    QTest::newRow("zeichen") << u("−‐‑′″‵⁄∕∖∗≤≥≈∞√")
                             << QByteArray(
                                    "---'?`//\\*==\x98"
                                    "8v");
    QTest::newRow("hoch- und tiefgestellt") << u("⁰⁴⁹ⁿ₀₉")
                                            << QByteArray(
                                                   "\xb0"
                                                   "4?n09");
    QTest::newRow("leerzeichen") << u("\u2002\u2003\u2009\u3000") << QByteArray("  ? ");
    QTest::newRow("vollbreite") << u("ＡＺａｚ０９！？～") << QByteArray("AZaz09!?~");
    QTest::newRow("griechisch") << u("ΓΘΣΦΩαβδεμπστφΔ")
                                << QByteArray(
                                       "GTSFOa\xdf"
                                       "de\xb5pstf?");
    QTest::newRow("kasten") << u("┌─┐│└┘═║") << QByteArray("+-+\xa6++-\xa6");
    QTest::newRow("ohne nahen buchstaben") << u("ЖЯ中あ€") << QByteArray("????\x80");
}

void TestAnsiTabelle::naeherungen() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(hex(nach_ansi(text, 100)), hex(bytes.toStdString()));
}

// On Windows the system's own conversion decides, for every character of the basic
// plane: the table must give the byte WideCharToMultiByte gives.
void TestAnsiTabelle::jedes_zeichen_wie_windows() {
#ifdef Q_OS_WIN
    int abweichend = 0;
    QString erste;
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const wchar_t w = static_cast<wchar_t>(u);
        char byte = 0;
        QCOMPARE(WideCharToMultiByte(1252, 0, &w, 1, &byte, 1, nullptr, nullptr), 1);
        const QString zeichen(QChar(static_cast<char16_t>(u)));
        if (nach_ansi(zeichen, 1) == std::string(1, byte)) continue;
        if (abweichend++ < 10)
            erste += QStringLiteral(" %1: %2, Windows %3")
                         .arg(zeichen_name(u), hex(nach_ansi(zeichen, 1)), hex(std::string(1, byte)));
    }
    QVERIFY2(abweichend == 0, qPrintable(QStringLiteral("%1 differ:").arg(abweichend) + erste));
#else
    QSKIP("only Windows itself (or wine) can be asked");
#endif
}

void TestAnsiTabelle::text_am_stueck() {
    QCOMPARE(von_ansi(""), QString());
    QCOMPARE(von_ansi("Stra\xDF"
                      "e 5, \x80 9,99 \x84gut\x93"),
             QString::fromUtf8("Straße 5, € 9,99 „gut“"));
    // A NUL byte inside the field is a character like any other.
    QCOMPARE(von_ansi(std::string_view("a\0b", 3)), QString(QStringLiteral("a")) + QChar(0) + QLatin1Char('b'));
    // The cut counts stored bytes: a character outside the basic plane is one "?".
    QCOMPARE(nach_ansi(QString::fromUtf8("Ł😀ab"), 3), std::string("L?a"));
}

QTEST_APPLESS_MAIN(TestAnsiTabelle)
#include "test_ansi_tabelle.moc"
