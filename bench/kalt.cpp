/*
 * Times one named operation on a file in a fresh process and brings the time back to the parent.
 * There, kalt_messen waits, starts the program again through kind_ausfuehren and parses the number
 * it prints. In the child, kaltkind picks the branch for the name, prepares untimed, times the
 * step alone and then checks the result, which decides the exit status.
 */
#include "bench/kalt.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "bench/fenster.h"
#include "bench/kindprozess.h"
#include "bench/roh_lesen.h"
#include "customers/sortierung.h"
#include "storage/kundendatei.h"

namespace {

// Takes f by reference, so what a function object such as roh stores while it runs can be read
// afterwards.
double sekunden_fuer(auto &&f) {
    const auto anfang = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
}

// What a sort must keep: every byte of every record, in some order.
std::uint64_t bytesumme(const TKunde *von, const TKunde *bis) {
    // Order does not matter to a sum, and 64 bits are ample: 50,000,000 records of 80 bytes add up
    // to at most about 1.02e12.
    std::uint64_t summe = 0;
    for (const auto *b = reinterpret_cast<const unsigned char *>(von);
         b != reinterpret_cast<const unsigned char *>(bis); ++b)
        summe += *b;
    return summe;
}

}  // namespace

int kaltkind(const std::string &was, const std::string &datei, std::chrono::milliseconds pause) {
    const std::size_t groesse = std::filesystem::file_size(datei);
    double t = 0;
    bool gut = false;
    if (was == "laden") {
        KundenSpeicher s;
        t = sekunden_fuer([&] { s = kundendatei_lesen(datei); });
        gut = s.size() * sizeof(TKunde) == groesse;
    } else if (was == "lesen") {
        Roh_lesen roh{datei, {}, 0};
        t = sekunden_fuer(roh);
        gut = roh.groesse == groesse;
    } else if (was == "fenster") {
        // Built before the clock starts, so the first show and paint of the empty window are not
        // counted.
        Fenster fenster;
        t = sekunden_fuer([&] { fenster.laden(QString::fromLocal8Bit(datei.c_str())); });
        gut = fenster.liste.anzahl() * sizeof(TKunde) == groesse &&
              fenster.tabelle->model()->rowCount() == static_cast<int>(fenster.liste.anzahl());
    } else if (was == "fenster_sortieren" || was == "fenster_nochmal") {
        Fenster fenster;
        const QString name = QString::fromLocal8Bit(datei.c_str());
        fenster.laden(name);
        // Taken before the pause, so that reading the whole list does not warm it just ahead of
        // the timed step.
        const std::uint64_t vorher = bytesumme(fenster.liste.begin(), fenster.liste.end());
        std::this_thread::sleep_for(pause);
        if (was == "fenster_sortieren") {
            t = sekunden_fuer([&] {
                fenster.klicken("Button2");  // "Sortieren"
                fenster.bis_gezeichnet();
            });
            gut = std::is_sorted(fenster.liste.begin(), fenster.liste.end(),
                                 [](const TKunde &a, const TKunde &b) { return a.kundennummer < b.kundennummer; });
        } else {
            t = sekunden_fuer([&] { fenster.laden(name); });
            gut = fenster.liste.anzahl() * sizeof(TKunde) == groesse;
        }
        // Both second steps must leave the same byte sum: a sort only moves records, and the
        // reload reads the same file.
        gut = gut && bytesumme(fenster.liste.begin(), fenster.liste.end()) == vorher &&
              fenster.tabelle->model()->rowCount() == static_cast<int>(fenster.liste.anzahl());
    } else if (was == "sortieren" || was == "kopieren") {
        KundenListe liste;
        liste.ersetzen(kundendatei_lesen(datei));
        const std::uint64_t vorher = bytesumme(liste.begin(), liste.end());
        if (was == "sortieren") {
            t = sekunden_fuer([&] { nach_kundennummer_sortieren(liste); });
            gut = std::is_sorted(liste.begin(), liste.end(),
                                 [](const TKunde &a, const TKunde &b) { return a.kundennummer < b.kundennummer; }) &&
                  bytesumme(liste.begin(), liste.end()) == vorher;
        } else {
            KundenSpeicher puffer(liste.anzahl());
            // Without this the timed memcpy could also pay for the first touch of the buffer's
            // pages.
            std::memset(static_cast<void *>(puffer.data()), 1, puffer.size() * sizeof(TKunde));  // touched
            t = sekunden_fuer([&] { std::memcpy(puffer.data(), liste.begin(), liste.anzahl() * sizeof(TKunde)); });
            gut = bytesumme(puffer.data(), puffer.data() + puffer.size()) == vorher;
        }
    } else {
        std::fprintf(stderr, "unknown cold measurement %s\n", was.c_str());
        return 2;
    }
    // Printed even when the check failed; status 1 then makes kind_ausfuehren throw, so the time
    // is not used.
    std::printf("%.9f\n", t);
    return gut ? 0 : 1;
}

double kalt_messen(const std::string &was, const std::string &datei, std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
    // A pause of 6000 ms travels as "6000"; only the two steps that follow a load in the window
    // sleep it again in the child.
    const std::string ausgabe = kind_ausfuehren({kaltkind_schalter, was, datei, std::to_string(pause.count())});
    double t = 0;
    if (std::sscanf(ausgabe.c_str(), "%lf", &t) != 1) throw std::runtime_error("the cold child said nothing");
    return t;
}
