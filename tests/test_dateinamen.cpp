// The names a save gives its files, and the rules that recognise them: the same for
// both platforms' characters (char on POSIX, wchar_t on Windows).
#include <QTest>
#include <string>

#include "storage/dateinamen.h"

namespace {

// Both character types answer alike, so each row is checked for both.
template <class Zeichen>
std::basic_string<Zeichen> als(const QString &text) {
    if constexpr (sizeof(Zeichen) == 1)
        return text.toStdString();
    else
        return text.toStdWString();
}

}  // namespace

class TestDateinamen : public QObject {
    Q_OBJECT
private slots:
    void zufallsteil_erkannt_data();
    void zufallsteil_erkannt();
    void tempname_erkannt_data();
    void tempname_erkannt();
    void kopiename_passt_in_einen_namen_data();
    void kopiename_passt_in_einen_namen();
    void kopie_nur_mit_zufallsteil_data();
    void kopie_nur_mit_zufallsteil();
    void herkunft_im_namen_data();
    void herkunft_im_namen();
    void verlassen_nur_mit_beweis_data();
    void verlassen_nur_mit_beweis();
};

void TestDateinamen::zufallsteil_erkannt_data() {
    QTest::addColumn<QString>("teil");
    QTest::addColumn<bool>("gilt");
    QTest::newRow("16 kleine hex-ziffern") << "0123456789abcdef" << true;
    QTest::newRow("grossbuchstaben") << "0123456789ABCDEF" << false;
    QTest::newRow("15 ziffern") << "0123456789abcde" << false;
    QTest::newRow("17 ziffern") << "0123456789abcdef0" << false;
    QTest::newRow("keine hex-ziffer") << "0123456789abcdeg" << false;
    QTest::newRow("leer") << "" << false;
}

// One rule for both platforms: 16 lowercase hex digits, nothing else.
void TestDateinamen::zufallsteil_erkannt() {
    QFETCH(QString, teil);
    QFETCH(bool, gilt);
    QCOMPARE(dateinamen::ist_zufallsteil<char>(als<char>(teil)), gilt);
    QCOMPARE(dateinamen::ist_zufallsteil<wchar_t>(als<wchar_t>(teil)), gilt);
}

void TestDateinamen::tempname_erkannt_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("gilt");
    QTest::newRow("gemacht") << QString::fromStdString(dateinamen::tempname<char>(0xfedcba9876543210u)) << true;
    QTest::newRow("gross geschrieben") << ".kunden-FEDCBA9876543210.tmp" << false;
    QTest::newRow("andere endung") << ".kunden-fedcba9876543210.alt" << false;
    QTest::newRow("ohne punkt vorn") << "kunden-fedcba9876543210.tmp" << false;
    QTest::newRow("zufallsteil zu kurz") << ".kunden-fedcba987654321.tmp" << false;
}

void TestDateinamen::tempname_erkannt() {
    QFETCH(QString, name);
    QFETCH(bool, gilt);
    QCOMPARE(dateinamen::ist_tempname<char>(als<char>(name)), gilt);
    QCOMPARE(dateinamen::ist_tempname<wchar_t>(als<wchar_t>(name)), gilt);
    // What one platform makes, the other recognises.
    QVERIFY(dateinamen::ist_tempname<wchar_t>(dateinamen::tempname<wchar_t>(1)));
    QCOMPARE(dateinamen::tempname<wchar_t>(7), als<wchar_t>(QString::fromStdString(dateinamen::tempname<char>(7))));
}

void TestDateinamen::kopiename_passt_in_einen_namen_data() {
    QTest::addColumn<int>("laenge");
    QTest::newRow("kurz") << 9;
    QTest::newRow("gerade noch ungekuerzt") << int(255 - 11 - 16);
    QTest::newRow("ein zeichen zu lang") << int(255 - 11 - 16 + 1);
    QTest::newRow("so lang wie ein name sein kann") << 255;
}

// A copy's name is never longer than a name may be, keeps as much of the file's
// name as fits, and is recognised as that file's copy.
void TestDateinamen::kopiename_passt_in_einen_namen() {
    QFETCH(int, laenge);
    const std::string name(static_cast<std::size_t>(laenge), 'K');
    const std::string kopie = dateinamen::kopiename<char>(name, 0x0123456789abcdefu);
    QVERIFY(kopie.size() <= dateinamen::name_hoechstens);
    QCOMPARE(kopie.substr(0, std::min<std::size_t>(name.size(), 228)), name.substr(0, 228));
    QCOMPARE(dateinamen::zufallsteil_der_kopie<char>(name, kopie), std::string("fedcba9876543210"));
    const std::wstring breit(static_cast<std::size_t>(laenge), L'K');
    QCOMPARE(dateinamen::zufallsteil_der_kopie<wchar_t>(breit, dateinamen::kopiename<wchar_t>(breit, 5)),
             dateinamen::zufallsteil<wchar_t>(5));
}

void TestDateinamen::kopie_nur_mit_zufallsteil_data() {
    QTest::addColumn<QString>("kandidat");
    QTest::addColumn<bool>("gilt");
    QTest::newRow("die kopie") << "kunden.kd.sicherung-00000000000000aa" << true;
    QTest::newRow("ohne zufallsteil: eine sicherung von hand") << "kunden.kd.sicherung" << false;
    QTest::newRow("mit kurzer zahl") << "kunden.kd.sicherung-2" << false;
    QTest::newRow("einer anderen datei") << "kunden.kdn.sicherung-00000000000000aa" << false;
    QTest::newRow("gross geschrieben") << "kunden.kd.sicherung-00000000000000AA" << false;
}

// Only a name with the save's random part can be a copy; the user's own backup of the
// same name without one never is.
void TestDateinamen::kopie_nur_mit_zufallsteil() {
    QFETCH(QString, kandidat);
    QFETCH(bool, gilt);
    QCOMPARE(dateinamen::zufallsteil_der_kopie<char>(std::string("kunden.kd"), als<char>(kandidat)).empty(), !gilt);
    QCOMPARE(dateinamen::zufallsteil_der_kopie<wchar_t>(std::wstring(L"kunden.kd"), als<wchar_t>(kandidat)).empty(),
             !gilt);
}

void TestDateinamen::herkunft_im_namen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("gilt");
    const dateinamen::Herkunft h{0x0123456789abcdefu, 0x89abcdefu, 0x00012345u};
    const QString gemacht = QString::fromStdString(dateinamen::restname<char>(h, 0xfedcba9876543210u));
    QTest::newRow("gemacht") << gemacht << true;
    QTest::newRow("mit .alt") << QString::fromStdString(dateinamen::restname<char>(h, 1, dateinamen::alt_hinten))
                              << false;
    QTest::newRow("ohne herkunft") << ".kunden-fedcba9876543210.tmp" << false;
    QTest::newRow("gross geschrieben") << gemacht.toUpper().replace(".KUNDEN-", ".kunden-").replace(".TMP", ".tmp")
                                       << false;
    QTest::newRow("ein strich zu wenig") << QString(gemacht).replace(24, 1, "0") << false;
    QTest::newRow("prozess zu kurz") << QString(gemacht).remove(35, 1) << false;
}

// A file named with its maker gives back exactly that maker, on both platforms'
// characters; every other name none.
void TestDateinamen::herkunft_im_namen() {
    QFETCH(QString, name);
    QFETCH(bool, gilt);
    const dateinamen::Herkunft h{0x0123456789abcdefu, 0x89abcdefu, 0x00012345u};
    const auto schmal = dateinamen::herkunft_von<char>(als<char>(name));
    const auto breit = dateinamen::herkunft_von<wchar_t>(als<wchar_t>(name));
    QCOMPARE(schmal.has_value(), gilt);
    QCOMPARE(breit.has_value(), gilt);
    if (gilt) {
        QVERIFY(*schmal == h);
        QVERIFY(*breit == h);
    }
    // Still a name of the save's own, for the rules that tell such names apart.
    QVERIFY(QString::fromStdString(dateinamen::restname<char>(h, 1)).startsWith(".kunden-"));
    QVERIFY(dateinamen::herkunft_von<wchar_t>(dateinamen::restname<wchar_t>(h, 9, dateinamen::alt_hinten),
                                              dateinamen::alt_hinten));
}

void TestDateinamen::verlassen_nur_mit_beweis_data() {
    QTest::addColumn<bool>("dieser_rechner");
    QTest::addColumn<bool>("laeuft");
    QTest::addColumn<bool>("verlassen");
    QTest::newRow("dieser rechner, prozess beendet") << true << false << true;
    QTest::newRow("dieser rechner, prozess laeuft") << true << true << false;
    QTest::newRow("anderer rechner, dort beendet") << false << false << false;
    QTest::newRow("anderer rechner, hier laeuft einer") << false << true << false;
}

// A leftover only where it is this machine's and its process has gone; another
// machine's process is never asked about here.
void TestDateinamen::verlassen_nur_mit_beweis() {
    QFETCH(bool, dieser_rechner);
    QFETCH(bool, laeuft);
    QFETCH(bool, verlassen);
    const dateinamen::Herkunft rest{0x1111u, 0x2222u, 0x3333u};
    int gefragt = 0;
    const auto laeuft_noch = [&](std::uint32_t prozess, std::uint32_t start) {
        ++gefragt;
        return prozess == rest.prozess && start == rest.start ? laeuft : false;
    };
    QCOMPARE(dateinamen::ist_verlassen(rest, dieser_rechner ? 0x1111u : 0x9999u, laeuft_noch), verlassen);
    QCOMPARE(gefragt, dieser_rechner ? 1 : 0);
}

QTEST_APPLESS_MAIN(TestDateinamen)
#include "test_dateinamen.moc"
