// How fast Kunden loads, sorts, saves and shows its list, each operation measured
// beside the machine's own limit for the same work, in the same run, on the same data.
//
//   kunden_bench                      1,000 and 1,000,000 customers
//   kunden_bench --zehn-millionen     also load, sort and save 10,000,000, and
//                                     50,000,000 where 12 GB of memory are available
//                                     (or KUNDEN_BENCH_ZEHN_MILLIONEN=1)
//   kunden_bench --kalt               the cold case instead, as a user meets it: load,
//                                     "Laden", and sort of 1,000,000 (with
//                                     --zehn-millionen also 10,000,000), "Sortieren" and
//                                     "Laden" again each a pause after "Laden", every
//                                     repetition in fresh programs after a pause; with
//                                     --zehn-millionen also the sort of 50,000,000 where
//                                     the memory is there
//   kunden_bench --klein              every benchmark once on tiny sizes (the smoke test),
//                                     the cold ones without the pause
//
// Google Benchmark's own flags work as usual (--benchmark_filter=sortieren, ...).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "bench/fenster.h"
#include "bench/kalt.h"
#include "bench/roh_lesen.h"
#include "bench/speicher.h"
#include "bench/testdaten.h"
#include "customers/sortierung.h"
#include "storage/kundendatei.h"

namespace {

Arbeitsordner *ordner = nullptr;

double sekunden(const std::function<void()> &f) {
    const auto anfang = std::chrono::steady_clock::now();
    f();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
}

// An operation and its limit, each with an untimed preparation.
struct Messpaar {
    std::function<void()> op_vorbereiten = [] {};
    std::function<void()> op;
    std::function<void()> grenze_vorbereiten = [] {};
    std::function<void()> grenze;
};

// Times operation and limit alternately, one of each per iteration and each going
// first every other time, so that both meet the same caches and the same load on
// the machine. The benchmark's time is the operation's; the limit's time and the
// ratio go into counters, whose median over the repetitions is the figure that counts.
void abwechselnd_messen(benchmark::State &state, Messpaar &p, bool &grenze_zuerst) {
    double summe_op = 0, summe_grenze = 0;
    for (auto _ : state) {
        const auto op = [&] {
            p.op_vorbereiten();
            const double t = sekunden(p.op);
            summe_op += t;
            return t;
        };
        const auto grenze = [&] {
            p.grenze_vorbereiten();
            summe_grenze += sekunden(p.grenze);
        };
        double t_op;
        if (grenze_zuerst) {
            grenze();
            t_op = op();
        } else {
            t_op = op();
            grenze();
        }
        grenze_zuerst = !grenze_zuerst;
        state.SetIterationTime(t_op);
    }
    const double runden = static_cast<double>(state.iterations());
    state.counters["grenze_ms"] = summe_grenze / runden * 1e3;
    state.counters["verhaeltnis"] = summe_op / summe_grenze;
}

// --- what the summary prints -----------------------------------------------------

struct Zeile {
    std::string name;
    std::string was;                 // the operation, in the words of the README's table
    std::string grenze;              // what it is measured beside
    double ziel;                     // the target for the median ratio; 0 for a figure without one
    const char *speicher = nullptr;  // for a memory figure, the counter that holds it
    bool frischer_speicher = false;  // the operation gets memory the size of the list each time
};
std::vector<Zeile> zeilen;
std::vector<std::string> hinweise;  // lines printed under the table
// Set where the warm loop's fresh memory says little about a user's (see
// freie_seiten_hinweis): its rows that get such memory then show their target without
// a verdict, which their cold rows give.
bool warm_nur_labor = false;

std::string tausender(std::size_t n) {
    const std::string ziffern = std::to_string(n);
    std::string s;
    for (std::size_t i = 0; i < ziffern.size(); ++i) {
        if (i > 0 && (ziffern.size() - i) % 3 == 0) s += ',';
        s += ziffern[i];
    }
    return s;
}

std::string prozessor() {
    std::ifstream info("/proc/cpuinfo");
    for (std::string zeile; std::getline(info, zeile);) {
        if (zeile.rfind("model name", 0) == 0) {
            const auto doppelpunkt = zeile.find(':');
            if (doppelpunkt != std::string::npos) return zeile.substr(zeile.find_first_not_of(" \t", doppelpunkt + 1));
        }
    }
    return "unknown CPU";
}

// Whether the figures come from a virtual machine, and whether its host can take
// memory back (a balloon driver): cold memory then costs far more than warm.
std::string maschinenart() {
    std::ifstream info("/proc/cpuinfo");
    bool virtuell = false;
    for (std::string zeile; std::getline(info, zeile) && !virtuell;)
        virtuell = zeile.rfind("flags", 0) == 0 && zeile.find(" hypervisor") != std::string::npos;
    if (!virtuell) return "";
    std::error_code egal;
    return std::filesystem::exists("/sys/bus/virtio/drivers/virtio_balloon", egal)
               ? ", a virtual machine with a memory balloon"
               : ", a virtual machine";
}

// MemAvailable of /proc/meminfo: what can be had without swapping, in GB.
double verfuegbar_gb() {
    std::ifstream info("/proc/meminfo");
    for (std::string zeile; std::getline(info, zeile);) {
        if (zeile.rfind("MemAvailable:", 0) == 0) return std::stod(zeile.substr(13)) * 1024.0 / 1e9;
    }
    return 0;
}

double arbeitsspeicher_gb() {
    return static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e9;
}

// The console output as usual, then one table of the medians, ready for the README.
class Bericht : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    bool fehler = false;

    void ReportRuns(const std::vector<Run> &laeufe) override {
        ConsoleReporter::ReportRuns(laeufe);
        for (const Run &lauf : laeufe) {
            if (lauf.error_occurred) {
                fehler = true;
                continue;
            }
            const bool median = lauf.run_type == Run::RT_Aggregate && lauf.aggregate_name == "median";
            const bool einzeln = lauf.run_type == Run::RT_Iteration && lauf.repetitions <= 1;
            if (median || einzeln) ergebnisse_[lauf.run_name.function_name] = lauf;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream &aus = GetOutputStream();
        aus << "\nMedians, on " << std::thread::hardware_concurrency() << " cores, " << prozessor() << ", ";
        aus.precision(0);
        aus << std::fixed << arbeitsspeicher_gb() << " GB RAM" << maschinenart() << ":\n\n";
        aus << "| operation | time | limit measured beside it | limit | ratio | target |\n";
        aus << "|---|---:|---|---:|---:|---|\n";
        for (const Zeile &z : zeilen) {
            const auto es = ergebnisse_.find(z.name);
            if (es == ergebnisse_.end()) continue;
            const Run &lauf = es->second;
            const auto zaehler = [&](const char *name) {
                const auto c = lauf.counters.find(name);
                return c == lauf.counters.end() ? 0.0 : c->second.value;
            };
            const double verhaeltnis = z.speicher ? zaehler(z.speicher) / zaehler("grenze_MB") : zaehler("verhaeltnis");
            std::ostringstream zeile;
            zeile << std::fixed;
            zeile.precision(1);
            if (z.speicher) {
                zeile << "| " << z.was << " | +" << zaehler(z.speicher) << " MB | " << z.grenze << " | +"
                      << zaehler("grenze_MB") << " MB | ";
            } else {
                zeile << "| " << z.was << " | " << zeit(lauf.GetAdjustedRealTime()) << " | " << z.grenze << " | "
                      << zeit(zaehler("grenze_ms")) << " | ";
            }
            // A memory figure misses by fractions of a percent, so it gets one digit more.
            zeile.precision(z.speicher ? 3 : 2);
            zeile << verhaeltnis << " | ";
            if (z.ziel > 0) {
                std::ostringstream ziel;
                ziel << z.ziel;
                if (warm_nur_labor && z.frischer_speicher)
                    zeile << "none here (≤ " << ziel.str() << " where free memory stays)";
                else
                    zeile << "≤ " << ziel.str() << (verhaeltnis <= z.ziel ? ", met" : ", MISSED");
            } else {
                zeile << "-";
            }
            aus << zeile.str() << " |\n";
        }
        for (const std::string &h : hinweise) aus << "\n" << h << "\n";
        aus << std::endl;
    }

private:
    static std::string zeit(double ms) {
        std::ostringstream s;
        s << std::fixed;
        s.precision(ms < 10 ? 2 : ms < 100 ? 1 : 0);
        s << ms << " ms";
        return s.str();
    }

    std::map<std::string, Run> ergebnisse_;
};

// --- the benchmarks --------------------------------------------------------------

struct Groessen {
    std::size_t gross;       // the size the targets are for: 1,000,000
    std::size_t klein;       // the size a constant-time operation is compared with: 1,000
    bool einmal;             // the smoke test: one iteration, one repetition
    bool knapp = false;      // a size near the memory's end: no second list beside the one measured
    int wiederholungen = 0;  // repetitions, if not the default
};

benchmark::internal::Benchmark *anmelden(const Zeile &zeile, std::function<void(benchmark::State &)> lauf,
                                         int iterationen, const Groessen &g) {
    zeilen.push_back(zeile);
    auto *b = benchmark::RegisterBenchmark(zeile.name.c_str(), std::move(lauf));
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(g.einmal ? 1 : iterationen);
    if (g.einmal) b->Repetitions(1);
    if (g.wiederholungen > 0 && !g.einmal) b->Repetitions(g.wiederholungen);
    return b;
}

void pruefen(benchmark::State &state, bool gut, const char *was) {
    if (!gut && !state.error_occurred()) state.SkipWithError(was);
}

// Runs a benchmark body; a failure of the program under test is reported, not thrown.
std::function<void(benchmark::State &)> sicher(std::function<void(benchmark::State &)> lauf) {
    return [lauf = std::move(lauf)](benchmark::State &state) {
        try {
            lauf(state);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
        }
    };
}

// The data of one sort benchmark and its expected result. Repetitions of one
// benchmark follow each other, so one slot saves making them again. Near the
// memory's end the expected result is kept as the places of the input's records in
// stable order (8 bytes a record instead of 80), found by sorting (number, place).
struct Sortierdaten {
    std::size_t n = 0;
    Ordnung ordnung = Ordnung::zufall;
    KundenSpeicher eingabe, erwartet;
    std::vector<std::uint64_t> reihenfolge;  // (number, place), sorted; the place in the low half

    bool stimmt(const KundenListe &liste) const {
        if (liste.anzahl() != n) return false;
        if (reihenfolge.empty()) return std::memcmp(liste.begin(), erwartet.data(), n * sizeof(TKunde)) == 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (std::memcmp(&liste[i], &eingabe[reihenfolge[i] & 0xFFFF'FFFFu], sizeof(TKunde)) != 0) return false;
        }
        return true;
    }
};

Sortierdaten sortierslot;

// The other benchmarks need the memory the sort's data hold.
void sortierdaten_freigeben() { sortierslot = {}; }

const Sortierdaten &sortierdaten(std::size_t n, Ordnung o, bool knapp) {
    Sortierdaten &d = sortierslot;
    if (d.n != n || d.ordnung != o || d.eingabe.size() != n) {
        d = {};
        d.n = n;
        d.ordnung = o;
        d.eingabe = kunden_erzeugen(n, o);
        if (knapp) {
            d.reihenfolge.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const auto nummer = static_cast<std::uint32_t>(d.eingabe[i].kundennummer) ^ 0x8000'0000u;
                d.reihenfolge[i] = std::uint64_t{nummer} << 32 | i;
            }
            std::sort(d.reihenfolge.begin(), d.reihenfolge.end());
        } else {
            d.erwartet = d.eingabe;
            std::stable_sort(d.erwartet.begin(), d.erwartet.end(),
                             [](const TKunde &a, const TKunde &b) { return a.kundennummer < b.kundennummer; });
        }
    }
    return d;
}

// A list as a load leaves it: its records on storage prepared as the load prepares it.
KundenSpeicher wie_geladen(const KundenSpeicher &kunden) {
    KundenSpeicher s;
    s.reserve(kapazitaet_nach_laden(kunden.size()));
    seiten_vorbereiten(s.data(), kunden.size() * sizeof(TKunde));
    s.assign(kunden.begin(), kunden.end());
    return s;
}

void lesen_anmelden(std::size_t n, const Groessen &g, int iterationen) {
    const std::string anzahl = tausender(n);
    const std::string grenze = "read() into a new buffer";

    anmelden({"laden/" + std::to_string(n), "load " + anzahl + " (storage layer)", grenze, 0.6, nullptr, true},
             sicher([n, zuerst = std::make_shared<bool>(false)](benchmark::State &state) {
                 sortierdaten_freigeben();
                 const std::string datei = ordner->kundendatei(n);
                 Roh_lesen roh{datei, {}, 0};
                 KundenSpeicher ergebnis;
                 Messpaar p;
                 p.op_vorbereiten = [&] { KundenSpeicher().swap(ergebnis); };
                 p.op = [&] { ergebnis = kundendatei_lesen(datei); };
                 p.grenze_vorbereiten = [&] { roh.puffer.reset(); };
                 p.grenze = std::ref(roh);
                 p.op();
                 roh();
                 pruefen(state,
                         ergebnis.size() * sizeof(TKunde) == roh.groesse &&
                             std::memcmp(ergebnis.data(), roh.puffer.get(), roh.groesse) == 0,
                         "the loaded list differs from the file");
                 abwechselnd_messen(state, p, *zuerst);
             }),
             iterationen, g);

    anmelden({"laden_fenster/" + std::to_string(n), "\"Laden\" through TForm1 until painted, " + anzahl, grenze, 0.7,
              nullptr, true},
             sicher([n, zuerst = std::make_shared<bool>(false)](benchmark::State &state) {
                 sortierdaten_freigeben();
                 const std::string datei = ordner->kundendatei(n);
                 const QString name = QString::fromStdString(datei);
                 Roh_lesen roh{datei, {}, 0};
                 std::unique_ptr<Fenster> fenster;
                 Messpaar p;
                 p.op_vorbereiten = [&] {
                     fenster.reset();
                     fenster = std::make_unique<Fenster>();
                 };
                 p.op = [&] { fenster->laden(name); };
                 p.grenze_vorbereiten = [&] { roh.puffer.reset(); };
                 p.grenze = std::ref(roh);
                 roh();
                 p.op_vorbereiten();
                 p.op();
                 pruefen(state,
                         fenster->liste.anzahl() == n && fenster->tabelle->model()->rowCount() == static_cast<int>(n) &&
                             std::memcmp(fenster->liste.begin(), roh.puffer.get(), roh.groesse) == 0,
                         "the window did not load the file");
                 abwechselnd_messen(state, p, *zuerst);
             }),
             iterationen, g);

    // Two lists of this size and the limit's buffer would not fit beside each other.
    if (g.knapp) return;
    anmelden({"laden_fenster_ueber_liste/" + std::to_string(n),
              "\"Laden\" through TForm1 over a list of the same size, " + anzahl, grenze, 0},
             sicher([n, zuerst = std::make_shared<bool>(false)](benchmark::State &state) {
                 sortierdaten_freigeben();
                 const std::string datei = ordner->kundendatei(n);
                 const QString name = QString::fromStdString(datei);
                 Roh_lesen roh{datei, {}, 0};
                 Fenster fenster;
                 fenster.laden(name);
                 Messpaar p;
                 p.op = [&] { fenster.laden(name); };
                 p.grenze_vorbereiten = [&] { roh.puffer.reset(); };
                 p.grenze = std::ref(roh);
                 abwechselnd_messen(state, p, *zuerst);
                 pruefen(state, fenster.liste.anzahl() == n, "the window did not load the file");
             }),
             iterationen, g);
}

const std::pair<Ordnung, const char *> sortiervarianten[] = {
    {Ordnung::zufall, "random order"},     {Ordnung::ein_prozent_getauscht, "sorted with 1% of the records swapped"},
    {Ordnung::sortiert, "already sorted"}, {Ordnung::gleich, "all numbers equal"},
    {Ordnung::umgekehrt, "reversed"},
};

// The sort on its one thread: random numbers at 10,000,000 and more are held to 10
// times one memcpy, since one thread's pass over memory bound that size.
double sortierziel(std::size_t n, Ordnung ordnung) {
    if (ordnung == Ordnung::sortiert || ordnung == Ordnung::gleich) return 1.5;
    if (ordnung == Ordnung::zufall && n >= 10'000'000) return 10;
    return 5;
}

void sortieren_anmelden(std::size_t n, const Groessen &g, int iterationen) {
    for (const auto &[ordnung, wie] : sortiervarianten) {
        // Near the memory's end only the two orders that take the sort's full path.
        if (g.knapp && ordnung != Ordnung::zufall && ordnung != Ordnung::ein_prozent_getauscht) continue;
        const double ziel = sortierziel(n, ordnung);
        anmelden(
            {std::string("sortieren_") + name_von(ordnung) + "/" + std::to_string(n),
             "sort " + tausender(n) + ", " + wie, "one memcpy of the list", ziel, nullptr, true},
            sicher([n, o = ordnung, knapp = g.knapp, zuerst = std::make_shared<bool>(false)](benchmark::State &state) {
                const Sortierdaten &d = sortierdaten(n, o, knapp);
                const std::size_t bytes = n * sizeof(TKunde);
                KundenListe liste;
                liste.ersetzen(wie_geladen(d.eingabe));
                Messpaar p;
                p.op_vorbereiten = [&] { std::memcpy(liste.begin(), d.eingabe.data(), bytes); };
                p.op = [&] { nach_kundennummer_sortieren(liste); };
                // Near the memory's end the limit is the copy that restores the
                // input: the same memcpy into a buffer allocated and touched.
                KundenSpeicher puffer;
                if (knapp) {
                    p.grenze = p.op_vorbereiten;
                } else {
                    puffer = d.eingabe;  // allocated and touched
                    p.grenze = [&] {
                        std::memcpy(puffer.data(), liste.begin(), bytes);
                        benchmark::DoNotOptimize(puffer.data());
                    };
                }
                p.op_vorbereiten();
                p.op();
                pruefen(state, d.stimmt(liste), "the sort gave a different result from a stable sort");
                abwechselnd_messen(state, p, *zuerst);
            }),
            iterationen, g);
    }
}

void schreiben_anmelden(std::size_t n, const Groessen &g, int iterationen) {
    anmelden({"speichern/" + std::to_string(n), "save " + tausender(n) + " (atomic, with fsync)",
              "write(), fsync, rename of the same bytes", 1.3},
             sicher([n, zuerst = std::make_shared<bool>(false)](benchmark::State &state) {
                 sortierdaten_freigeben();
                 KundenListe liste;
                 liste.ersetzen(kunden_erzeugen(n, Ordnung::zufall));
                 const std::string ziel = ordner->pfad() + "/gespeichert.dat";
                 const std::string grenze_temp = ordner->pfad() + "/grenze.tmp";
                 const std::string grenze_ziel = ordner->pfad() + "/grenze.dat";
                 const char *bytes = reinterpret_cast<const char *>(liste.begin());
                 const std::size_t groesse = n * sizeof(TKunde);
                 Messpaar p;
                 p.op = [&] { kundendatei_schreiben(ziel, liste); };
                 p.grenze = [&] {
                     const int fd = ::open(grenze_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                     if (fd < 0) throw std::runtime_error("open failed");
                     for (std::size_t geschrieben = 0; geschrieben < groesse;) {
                         const ssize_t k =
                             ::write(fd, bytes + geschrieben, std::min<std::size_t>(groesse - geschrieben, 1u << 30));
                         if (k <= 0) throw std::runtime_error("write failed");
                         geschrieben += static_cast<std::size_t>(k);
                     }
                     if (::fsync(fd) != 0 || ::close(fd) != 0) throw std::runtime_error("fsync failed");
                     if (::rename(grenze_temp.c_str(), grenze_ziel.c_str()) != 0)
                         throw std::runtime_error("rename failed");
                 };
                 p.op();
                 p.grenze();
                 const KundenSpeicher zurueck = kundendatei_lesen(ziel);
                 pruefen(state, zurueck.size() == n && std::memcmp(zurueck.data(), liste.begin(), groesse) == 0,
                         "the saved file differs from the list");
                 abwechselnd_messen(state, p, *zuerst);
             }),
             iterationen, g);
}

void fenster_anmelden(const Groessen &g) {
    const std::string gross = tausender(g.gross), klein = tausender(g.klein);

    // Two windows, one with each size; the same steps on both.
    const auto paar = [g](std::function<void(Fenster &)> vorbereiten, std::function<void(Fenster &)> schritt,
                          std::function<bool(Fenster &, Fenster &)> gelungen) {
        return sicher([=, zuerst = std::make_shared<bool>(false)](benchmark::State &state) {
            const QString datei_gross = QString::fromStdString(ordner->kundendatei(g.gross));
            const QString datei_klein = QString::fromStdString(ordner->kundendatei(g.klein));
            Fenster f_gross, f_klein;
            f_gross.laden(datei_gross);
            f_klein.laden(datei_klein);
            Messpaar p;
            p.op_vorbereiten = [&] { vorbereiten(f_gross); };
            p.op = [&] { schritt(f_gross); };
            p.grenze_vorbereiten = [&] { vorbereiten(f_klein); };
            p.grenze = [&] { schritt(f_klein); };
            abwechselnd_messen(state, p, *zuerst);
            pruefen(state, gelungen(f_gross, f_klein), "the window did not do what was asked");
        });
    };
    const auto neuer_kunde = [](Fenster &f) {
        f.klicken("Button6");  // "neuer Kunde"
        f.klicken("Button8");  // the panel's "Speichern"
        f.bis_gezeichnet();
    };
    const auto angehaengt = [g](Fenster &gross, Fenster &klein) {
        return gross.liste.anzahl() > g.gross && klein.liste.anzahl() > g.klein &&
               gross.tabelle->model()->rowCount() == static_cast<int>(gross.liste.anzahl()) &&
               gross.liste[gross.liste.anzahl() - 1].vorname.text() == "Edit1";
    };

    anmelden({"neuer_kunde/" + std::to_string(g.gross), "\"neuer Kunde\" + \"Speichern\" until painted, at " + gross,
              "the same at " + klein, 2},
             paar([](Fenster &) {}, neuer_kunde, angehaengt), 50, g);

    anmelden({"neuer_kunde_nach_laden/" + std::to_string(g.gross),
              "the same, first customer after \"Laden\", at " + gross, "the same at " + klein, 2},
             paar([](Fenster &f) { f.laden(f.datei); }, neuer_kunde,
                  [g](Fenster &gross, Fenster &klein) {
                      return gross.liste.anzahl() == g.gross + 1 && klein.liste.anzahl() == g.klein + 1;
                  }),
             10, g);

    anmelden({"rollen/" + std::to_string(g.gross), "scroll the table to its last row and paint, " + gross + " rows",
              "the same at " + klein + " rows", 2},
             paar(
                 [](Fenster &f) {
                     f.tabelle->scrollToTop();
                     f.bis_gezeichnet();
                 },
                 [](Fenster &f) {
                     f.tabelle->scrollToBottom();
                     f.bis_gezeichnet();
                 },
                 [](Fenster &gross, Fenster &) {
                     const auto *m = gross.tabelle->model();
                     return gross.tabelle->viewport()->rect().intersects(
                         gross.tabelle->visualRect(m->index(m->rowCount() - 1, 0)));
                 }),
             50, g);
}

void speicher_anmelden(std::size_t n, const Groessen &g) {
    const double datei_mb = static_cast<double>(n * sizeof(TKunde)) / 1e6;
    std::ostringstream grenze;
    grenze << "1.1 × the file (" << datei_mb << " MB) over the idle program";
    anmelden({"speicher_laden/" + std::to_string(n), "peak memory, load " + tausender(n) + " into an empty list",
              grenze.str(), 1, "zuwachs_MB"},
             sicher([n, datei_mb, knapp = g.knapp](benchmark::State &state) {
                 sortierdaten_freigeben();
                 Speicherwerte w{};
                 for (auto _ : state) {
                     const double t = sekunden([&] { w = speicher_messen(ordner->kundendatei(n), knapp); });
                     state.SetIterationTime(t);
                 }
                 const double grenze_mb = 1.1 * datei_mb;
                 state.counters["leerlauf_MB"] = w.leerlauf_mb;
                 state.counters["zuwachs_MB"] = w.leer_geladen_mb - w.leerlauf_mb;
                 state.counters["grenze_MB"] = grenze_mb;
                 state.counters["verhaeltnis"] = (w.leer_geladen_mb - w.leerlauf_mb) / grenze_mb;
                 // Loading over a list of the same size holds both until the old one goes.
                 state.counters["ueber_liste_MB"] = w.ueber_geladen_mb - w.leerlauf_mb;
                 state.counters["danach_MB"] = w.danach_mb - w.leerlauf_mb;
             }),
             1, g)
        ->Repetitions(1);
    if (g.knapp) return;  // two lists of this size would not fit
    zeilen.push_back({"speicher_laden/" + std::to_string(n),
                      "peak memory, load " + tausender(n) + " over a list of the same size", grenze.str(), 0,
                      "ueber_liste_MB"});
}

// The cold case: each repetition is one iteration, the operation and its limit each
// in a fresh child after a pause, taking turns at going first. `nur_sortieren` keeps
// only the sort of random numbers, for a size whose other rows would take too long.
void kalt_anmelden(std::size_t n, const Groessen &g, bool nur_sortieren = false) {
    const auto pause = g.einmal ? std::chrono::milliseconds(0) : kalt_pause;
    const auto paar = [&](const Zeile &zeile, const char *op, const char *grenze, Ordnung ordnung) {
        anmelden(zeile, sicher([=, zuerst = std::make_shared<bool>(false)](benchmark::State &state) {
                     sortierdaten_freigeben();
                     const std::string datei = ordner->kundendatei(n, ordnung);
                     double summe_op = 0, summe_grenze = 0;
                     for (auto _ : state) {
                         double t_op = 0, t_grenze = 0;
                         if (*zuerst) t_grenze = kalt_messen(grenze, datei, pause);
                         t_op = kalt_messen(op, datei, pause);
                         if (!*zuerst) t_grenze = kalt_messen(grenze, datei, pause);
                         *zuerst = !*zuerst;
                         summe_op += t_op;
                         summe_grenze += t_grenze;
                         state.SetIterationTime(t_op);
                     }
                     state.counters["grenze_ms"] = summe_grenze / static_cast<double>(state.iterations()) * 1e3;
                     state.counters["verhaeltnis"] = summe_op / summe_grenze;
                 }),
                 1, g);
    };
    const std::string anzahl = tausender(n), zahl = std::to_string(n);
    const std::string lesen = "read() into a new buffer, cold";
    if (!nur_sortieren) {
        paar({"kalt_laden/" + zahl, "load " + anzahl + " (storage layer), cold", lesen, 0.85}, "laden", "lesen",
             Ordnung::zufall);
        paar({"kalt_laden_fenster/" + zahl, "\"Laden\" through TForm1 until painted, " + anzahl + ", cold", lesen, 1.2},
             "fenster", "lesen", Ordnung::zufall);
        paar(
            {"kalt_nochmal_laden_fenster/" + zahl,
             "\"Laden\" again over the list, a pause after \"Laden\", until painted, " + anzahl + ", cold", lesen, 1.2},
            "fenster_nochmal", "lesen", Ordnung::zufall);
        paar(
            {"kalt_sortieren_fenster/" + zahl,
             "\"Sortieren\" through TForm1, a pause after \"Laden\", until painted, " + anzahl + ", random order, cold",
             "one memcpy of the list, cold", sortierziel(n, Ordnung::zufall)},
            "fenster_sortieren", "kopieren", Ordnung::zufall);
    }
    for (const auto &[ordnung, wie] : sortiervarianten) {
        if (nur_sortieren && ordnung != Ordnung::zufall) continue;
        paar({std::string("kalt_sortieren_") + name_von(ordnung) + "/" + zahl, "sort " + anzahl + ", " + wie + ", cold",
              "one memcpy of the list, cold", sortierziel(n, ordnung)},
             "sortieren", "kopieren", ordnung);
    }
}

// The offscreen platform says on every shown window that it cannot pass size hints
// on; that line would only bury the figures.
QtMessageHandler qt_meldungen = nullptr;
void meldung_filtern(QtMsgType art, const QMessageLogContext &ort, const QString &text) {
    if (text.contains(QLatin1String("propagateSizeHints"))) return;
    if (qt_meldungen) qt_meldungen(art, ort, text);
}

bool schalter_nehmen(std::vector<char *> &argumente, const char *schalter) {
    const auto es = std::find_if(argumente.begin() + 1, argumente.end(),
                                 [&](const char *a) { return std::strcmp(a, schalter) == 0; });
    if (es == argumente.end()) return false;
    argumente.erase(es);
    return true;
}

// A kernel parameter of free page reporting, or -1 where the machine has none.
long seitenmeldung(const char *parameter) {
    std::ifstream datei(std::string("/sys/module/page_reporting/parameters/") + parameter);
    long wert = -1;
    if (!(datei >> wert)) return -1;
    return wert;
}

// Whether the machine hands free memory back to its host (free page reporting).
bool freie_seiten_gemeldet() {
    return seitenmeldung("page_reporting_order") >= 0 && seitenmeldung("page_reporting_delay_ms") >= 0;
}

// Where the machine hands free memory back to its host, memory freed a while ago costs
// far more on its first touch than memory freed a moment before: the line says so
// under the table, so that the warm rows are read as what they are.
std::string freie_seiten_hinweis(bool warm) {
    std::ostringstream h;
    if (!freie_seiten_gemeldet()) {
        h << "This machine does not hand free memory back to a host (no free page reporting).";
    } else {
        h << "This machine hands free memory back to its host (free page reporting): blocks of "
          << (std::size_t{4096} << seitenmeldung("page_reporting_order")) / 1024 << " KiB and more, "
          << seitenmeldung("page_reporting_delay_ms") << " ms after they were freed.";
        if (warm)
            h << " The warm rows reuse memory freed a moment before, which a user meets hardly ever: they are the"
                 " laboratory figure, with no verdict here, and the cold rows (--kalt) are what a user meets.";
    }
    return h.str();
}

// 50,000,000 customers: a list of 4 GB, the limit's buffer beside it, and the file in
// the page cache. Only where the memory is there, not to push the machine into
// swapping; a line under the table says when they were skipped.
constexpr std::size_t fuenfzig_millionen = 50'000'000;
constexpr Groessen fuenfzig_millionen_groessen{fuenfzig_millionen, 1'000, false, true, 3};
bool fuenfzig_millionen_passen() {
    const double noetig_gb = 3.0 * static_cast<double>(fuenfzig_millionen * sizeof(TKunde)) / 1e9;
    const double frei_gb = verfuegbar_gb();
    if (frei_gb >= noetig_gb) return true;
    std::ostringstream h;
    h.precision(1);
    h << std::fixed << "Skipped: 50,000,000 customers need " << noetig_gb << " GB of available memory (MemAvailable), "
      << frei_gb << " GB are available.";
    hinweise.push_back(h.str());
    std::cout << h.str() << std::endl;
    return false;
}

// The figures of a program that has run a while: every iteration in this process.
void warm_anmelden(const Groessen &g, bool zehn_millionen) {
    lesen_anmelden(g.gross, g, 10);
    sortieren_anmelden(g.gross, g, 10);
    schreiben_anmelden(g.gross, g, 3);
    fenster_anmelden(g);
    speicher_anmelden(g.gross, g);
    if (zehn_millionen) {
        const Groessen z{10'000'000, 1'000, false};
        lesen_anmelden(z.gross, z, 2);
        sortieren_anmelden(z.gross, z, 2);
        schreiben_anmelden(z.gross, z, 1);
        speicher_anmelden(z.gross, z);

        const Groessen &f = fuenfzig_millionen_groessen;
        if (fuenfzig_millionen_passen()) {
            lesen_anmelden(f.gross, f, 1);
            sortieren_anmelden(f.gross, f, 1);
            schreiben_anmelden(f.gross, f, 1);
            speicher_anmelden(f.gross, f);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    // The figures are for Qt's offscreen platform: no display, no compositor.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qt_meldungen = qInstallMessageHandler(meldung_filtern);
    int qt_argc = 1;
    if ((argc == 3 || (argc == 4 && std::strcmp(argv[3], nur_einmal_schalter) == 0)) &&
        std::strcmp(argv[1], speicherkind_schalter) == 0) {
        QApplication app(qt_argc, argv);
        return speicherkind(argv[2], argc == 4);
    }
    if (argc == 5 && std::strcmp(argv[1], kaltkind_schalter) == 0) {
        QApplication app(qt_argc, argv);
        return kaltkind(argv[2], argv[3], std::chrono::milliseconds(std::stoll(argv[4])));
    }

    std::vector<char *> argumente(argv, argv + argc);
    const bool klein = schalter_nehmen(argumente, "--klein");
    const bool kalt = schalter_nehmen(argumente, "--kalt");
    const bool zehn_millionen = schalter_nehmen(argumente, "--zehn-millionen") ||
                                qEnvironmentVariableIntValue("KUNDEN_BENCH_ZEHN_MILLIONEN") != 0;

    // Defaults that the command line may override: later flags win.
    std::string wiederholungen = "--benchmark_repetitions=9";
    std::string nur_mediane = "--benchmark_display_aggregates_only=true";
    if (!klein) {
        argumente.insert(argumente.begin() + 1, wiederholungen.data());
        argumente.insert(argumente.begin() + 2, nur_mediane.data());
    }
    int bm_argc = static_cast<int>(argumente.size());
    argumente.push_back(nullptr);

    QApplication app(qt_argc, argv);
    Arbeitsordner arbeitsordner;
    ordner = &arbeitsordner;

    const Groessen g = klein ? Groessen{100, 10, true} : Groessen{1'000'000, 1'000, false};
    hinweise.push_back(freie_seiten_hinweis(!kalt));
    warm_nur_labor = !kalt && freie_seiten_gemeldet();
    if (kalt || klein) {
        // Five repetitions: each takes two pauses and two fresh programs.
        Groessen k = g;
        k.wiederholungen = 5;
        kalt_anmelden(k.gross, k);
        if (zehn_millionen && !klein) {
            kalt_anmelden(10'000'000, Groessen{10'000'000, 1'000, false, false, 5});
            if (fuenfzig_millionen_passen()) kalt_anmelden(fuenfzig_millionen, fuenfzig_millionen_groessen, true);
        }
    }
    if (!kalt) warm_anmelden(g, zehn_millionen && !klein);

    benchmark::Initialize(&bm_argc, argumente.data());
    if (benchmark::ReportUnrecognizedArguments(bm_argc, argumente.data())) return 2;
    Bericht bericht;
    benchmark::RunSpecifiedBenchmarks(&bericht);
    benchmark::Shutdown();
    return bericht.fehler ? 1 : 0;
}
