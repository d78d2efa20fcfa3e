// What the customer file asks of the operating system, in the terms its load and save
// think in: the platform-neutral steps (kundendatei_lesen.cpp, kundendatei_schreiben.cpp)
// call these, and each platform implements them in a folder of its own (linux/,
// windows/), which the build picks; each section below is implemented in the file of
// its name in both folders. Every function throws EInOutError with the message the
// user reads; none returns an error code. How the platforms differ:
// docs/kundendatei.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "storage/einouterror.h"
#include "storage/kopiemarke.h"
#include "storage/kundendatei.h"
#include "storage/texte.h"

namespace plattform {

// ---- datei.cpp: an open file --------------------------------------------------------

// An open file or folder, closed when the object goes. The handle is the platform's
// own (a POSIX descriptor, a Windows HANDLE), held as an integer wide enough for both.
class Datei {
public:
    static constexpr std::intptr_t kein_griff = -1;
    Datei() noexcept = default;
    explicit Datei(std::intptr_t griff) noexcept : griff_(griff) {}
    Datei(const Datei &) = delete;
    Datei &operator=(const Datei &) = delete;
    Datei(Datei &&andere) noexcept : griff_(andere.griff_) { andere.griff_ = kein_griff; }
    Datei &operator=(Datei &&andere) noexcept {
        if (this != &andere) {
            freigeben();
            griff_ = andere.griff_;
            andere.griff_ = kein_griff;
        }
        return *this;
    }
    ~Datei() { freigeben(); }
    std::intptr_t griff() const noexcept { return griff_; }
    bool offen() const noexcept { return griff_ != kein_griff; }
    // Closes now and reports a failure (close can be the first to see a write fail).
    void schliessen();

private:
    // Closes an open handle, without a word of its success (the platform's part).
    void freigeben() noexcept;
    std::intptr_t griff_ = kein_griff;
};

// Reads until `anzahl` bytes have come or the file has ended; fewer only at the end.
std::size_t lesen(const Datei &d, char *ziel, std::size_t anzahl);
// Writes all of `daten` (zu_wenig_speicherplatz for a write that moves nothing).
void schreiben(const Datei &d, std::span<const char> daten);
void an_den_anfang(const Datei &d);
void kuerzen(const Datei &d, std::uint64_t laenge);
// Makes room for `laenge` bytes of `d`: a shorter file grows to that length (zeros at
// its end), and the disk keeps the room where the file system can promise it ahead;
// the content is not changed. Throws zu_wenig_speicherplatz where there is no room.
void platz_schaffen(const Datei &d, std::uint64_t laenge);
void syncen(const Datei &d);
std::uint64_t groesse(const Datei &d);
// The bytes of memory the process may still take, or nothing known.
std::optional<std::uint64_t> freier_speicher();
// Drops set-user-ID, set-group-ID and sticky from a file about to be written in place.
void besondere_rechte_ablegen(const Datei &d);

// Locks between copies of the program: a load holds a shared one on the target, a
// save in place an exclusive one, so that a load waits for a save and two saves run
// one after the other. Waits a few seconds, then throws datei_in_benutzung.
enum class Sperre { keine, geteilt, exklusiv };
void sperren(const Datei &d, Sperre art);

// ---- ziel.cpp: the file a load or save works on, and opening it ---------------------

// The file a load or save works on, found once for both: where it lies, as the
// platform reaches it. Symbolic links are followed to the file they name, so that a
// link stays a link; in a folder every user may write to (sticky, as /tmp), a
// link is followed only when it belongs to the user or to the folder's owner, and an
// existing file that belongs to neither is not saved to (zugriff_verweigert). A
// folder on the way that does not exist gives ungueltiger_dateiname.
enum class Zweck { laden, speichern };
struct Ziel {
    std::string pfad;  // as the user gave it, with the platform's own separators
    bool vorhanden = false;
    // Where the file lies, in the platform's own terms (its intern.h): the steps above
    // the platform only pass it on. Empty once the Ziel is moved from.
    struct Ort;
    struct OrtWeg {
        void operator()(Ort *ort) const noexcept;
    };
    std::unique_ptr<Ort, OrtWeg> ort;
    Ziel();  // with an Ort for ziel_finden to fill in (the platform's part)
};
Ziel ziel_finden(const std::string &pfad, Zweck zweck);

// The existing target, opened: for reading, regular files only (anything else is
// refused before it is opened for reading, so that no FIFO or device is disturbed);
// for a save, with the rights the save needs (checked), reading where the user may.
Datei zum_lesen_oeffnen(const Ziel &z);
Datei zum_speichern_oeffnen(const Ziel &z);
// The target for reading and writing, for a save in place; nullopt where the user
// may not write it.
std::optional<Datei> zum_schreiben_oeffnen(const Ziel &z);

// Whether the target's name still names the open file `d` (false where it names
// nothing or another file).
bool benennt_noch(const Ziel &z, const Datei &d);

// Opens with `oeffnen` (a Datei, or an optional one that is empty where the user may
// not) and takes the lock `art`. A lock holds on an open file, not on a name: while it
// was waited for, a save by replacement may have put a new file in the old one's place,
// and a lock on the old one would guard nothing. So once the lock is held, the name
// must still name the locked file; where it does not, the lock goes and the name is
// opened anew, a few times, then datei_in_benutzung.
template <class Oeffnen>
auto gesperrt_oeffnen(const Ziel &z, Sperre art, Oeffnen oeffnen) {
    for (int versuch = 1;; ++versuch) {
        auto d = oeffnen();
        const Datei *offen = nullptr;
        if constexpr (std::is_same_v<decltype(d), Datei>)
            offen = &d;
        else if (d)
            offen = &*d;
        if (!offen) return d;
        sperren(*offen, art);
        if (benennt_noch(z, *offen)) return d;
        if (versuch == 10) throw EInOutError(datei_in_benutzung);
    }
}

// ---- ersetzen.cpp: the save by replacement ------------------------------------------

// The save by replacement: the new content in a new file beside the target, made the
// old one's equal and put in its place. `neu_anlegen` for a target that does not
// exist; `ersetzen` answers an_ort_und_stelle, with nothing changed, where the new
// file could not be the old one's equal (hard links, another owner, attributes that
// cannot be set, a file system that will not rename).
enum class Weg { fertig, an_ort_und_stelle };
void neu_anlegen(const Ziel &z, std::span<const char> inhalt);
Weg ersetzen(const Ziel &z, const Datei &alt, std::span<const char> inhalt);
// Removes what killed saves left beside the target (their temporary files), but never
// a file of a save that is still running, nor another user's.
void reste_entfernen(const Ziel &z);

// ---- anlage.cpp: the files a save creates -------------------------------------------

// A file a save creates beside the target: the new content before it takes the
// target's place, or the copy of the old content a save in place keeps. It is written
// unnamed where the file system allows (else under a hidden temporary name that is
// removed when the object goes) and gets its lasting name only when it is complete.
// A save that is running holds a lock on it, so that no other save takes it for a
// leftover.
struct Anlage {
    Datei datei;
    std::string name;  // the name it has; empty while unnamed
    // A copy's mark (storage/kopiemarke.h), where the platform gives its copies one:
    // then only the first `marke->laenge` bytes are the old content.
    std::optional<Kopiemarke> marke;
    // A copy of this file's name made of the file before it was replaced since: never
    // put back (kopie_finden gives one only where the file has no current copy).
    bool veraltet = false;
    // A copy of a save that marked its file (kopie_benennen), beside a file that names no
    // copy: never put back either (kopie_finden gives it `veraltet` too).
    bool ungenannt = false;
    // Where the file lies and whether it stays there when the object goes, in the
    // platform's own terms (its intern.h). Empty once the Anlage is moved from.
    struct Verbleib;
    struct VerbleibWeg {
        void operator()(Verbleib *verbleib) const noexcept;
    };
    std::unique_ptr<Verbleib, VerbleibWeg> verbleib;

    Anlage();  // with a Verbleib of a file that is not kept (the platform's part)
    Anlage(Anlage &&andere) noexcept = default;
    Anlage &operator=(Anlage &&andere) noexcept {  // the temporary name it had goes
        if (this != &andere) {
            aufgeben();
            datei = std::move(andere.datei);
            name = std::move(andere.name);
            marke = std::move(andere.marke);
            veraltet = andere.veraltet;
            ungenannt = andere.ungenannt;
            verbleib = std::move(andere.verbleib);
        }
        return *this;
    }
    ~Anlage() { aufgeben(); }

private:
    // Removes the file unless it is to stay; nothing once moved from (the platform's
    // part).
    void aufgeben() noexcept;
};

// ---- stand.cpp: what a window remembers of a file, and whose a file is ------------

// The stand (storage/kundendatei.h) of an open file, and of the target by its name
// (nullopt where the name names no file now).
Dateistand stand(const Datei &d);
std::optional<Dateistand> stand(const Ziel &z);

// Whose a file is and when it was last written (storage/texte.h), for what the user is
// told of a copy and of the file beside it.
Herkunft herkunft(const Datei &d);

// The target's own name as the user chose it, without its folder.
std::string anzeigename(const Ziel &z);

// ---- kopie.cpp: the copy of a save in place -----------------------------------------

// The copy of a save in place. A copy is given its name beside the target (see
// storage/dateinamen.h) only once it is complete, marked and synced, so a copy that
// is there is whole; while it is there, the save that made it has not ended.
// `kopie_finden` finds one a save left under a lock on `ziel`, where no save is
// running: only a file that carries the mark of this file's copy and whose owner may
// write the file (or is root); any other file of such a name is left alone. A copy
// that is there but cannot be opened or read throws, with a message that names it and
// its owner. Where the file has no copy of its own but one made before the file was
// replaced, that one is given, `veraltet`.
std::optional<Anlage> kopie_finden(const Ziel &z, const Datei &ziel);
// A new, empty copy of `vorlage`: readable by its owner and by nobody who cannot read
// it, however the copy's owner and group must be.
Anlage kopie_anlegen(const Ziel &z, const Datei &vorlage);
// Marks the complete copy, syncs it, gives it its name and syncs the folder. Before the
// copy has its name, the file `ziel` itself is given a mark that names it and the
// number the copy's mark holds too, synced: so the copy is found through the file, by
// any of its names and after the disk came back under other numbers, and a new file
// that got the old one's numbers carries no mark and finds no copy. Where the file
// system keeps no such mark, the copy is found by its own mark alone (kopie_finden);
// where it keeps them but this one cannot be set, nothing is named and the save stops.
void kopie_benennen(const Ziel &z, const Datei &ziel, Anlage &k);
// Removes the file's mark, once its copy is gone. Never fails: a mark left behind names
// a copy that is gone, and so finds none, and the next save in place sets its own.
void marke_entfernen(const Datei &ziel) noexcept;
// Takes the copy out of use for good, which is the moment the save is done: removed,
// or where that is refused, given a hidden temporary name that no load takes for a
// copy (the next save removes it).
void kopie_entfernen(const Ziel &z, Anlage &k);

}  // namespace plattform
