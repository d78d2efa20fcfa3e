// Decoding the customer file's bytes for display: every byte must read as the
// Windows-1252 code page has it, as Qt's own converter decodes it.
#include <QStringDecoder>
#include <QTest>

#include "window/ansi.h"

class TestAnsiTabelle : public QObject {
    Q_OBJECT
private slots:
    void jedes_byte_wie_der_konverter();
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
