// Saving the customer list on Windows: which way a save takes, and why.
//
// The target must end holding its old content or the new one, whole, and stay the file
// it was: its ACL, attributes (read-only, hidden, ...), alternate data streams and
// creation time. So:
//
// 1. Replaced (the usual way). The new content goes to a new file in the target's
//    folder (".kunden-<random>.tmp", opened without sharing, so nobody else can open it
//    meanwhile), is flushed (FlushFileBuffers) and takes the target's place with
//    ReplaceFileW, which gives it the old file's ACL, attributes, streams and creation
//    time: the Windows form of "the file stays what it was". The old file is moved to a
//    hidden name of its own on the way (ReplaceFileW's backup), so that no failure of
//    ReplaceFileW can lose it, and removed once the new one is in place. A new target
//    (none existed) is the new file moved to its name with
//    MoveFileExW(MOVEFILE_WRITE_THROUGH): it gets the folder's inherited ACL as any new
//    file does.
// 2. In place, where replacing is refused: the target is held open by another program
//    that did not grant delete sharing, or a file system (some network shares) does
//    not replace. Then a complete copy of the old file is written and flushed beside it
//    first, as "<name>.sicherung" ("-2", "-3" ... when that name is taken), the new
//    content is written into the target itself under an exclusive lock, cut to its
//    length and flushed, and the copy is removed. When that write fails, the old content
//    is put back from the copy; where even that fails, the copy stays for the user.
//
// A read-only target is never written ("Dateizugriff verweigert"), as a read-only file
// is never loaded. A target held open by a program that shares neither reading nor
// writing cannot be opened at all: its sharing violation is the message ("E/A-Fehler
// 32"). Nothing the save creates is left behind, but for the copy of way 2 when the
// program is killed half-way: that is where the user finds the old customers.
#include <windows.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "storage/einouterror.h"
#include "storage/kundenbytes.h"
#include "storage/kundendatei.h"
#include "storage/win32/fehler_win32.h"
#include "storage/win32/griff_win32.h"
#include "storage/win32/pfad_win32.h"

namespace {

// A file that the save creates by name and removes unless it is told to keep it.
struct EigeneDatei {
    std::wstring name;
    Griff griff;
    bool behalten = false;
    EigeneDatei() = default;
    EigeneDatei(const EigeneDatei &) = delete;
    EigeneDatei &operator=(const EigeneDatei &) = delete;
    ~EigeneDatei() {
        griff.schliessen();
        if (!name.empty() && !behalten) win::DeleteFileW(name.c_str());
    }
};

std::wstring zufallsname(const wchar_t *endung) {
    static std::mt19937_64 zufall = [] {
        std::random_device quelle;
        return std::mt19937_64((std::uint64_t{quelle()} << 32) ^ quelle() ^ ::GetCurrentProcessId());
    }();
    static const wchar_t ziffern[] = L"0123456789abcdef";
    std::wstring name = L".kunden-";
    auto z = zufall();
    for (int i = 0; i < 16; ++i, z >>= 4) name += ziffern[z & 0xf];
    return name + endung;
}

// Creates a file under a name of `namen`'s choosing, trying the next while the name is
// taken. No sharing: nobody opens it while the save works on it.
void anlegen(EigeneDatei &datei, DWORD zugriff, const auto &namen) {
    for (int versuch = 1; versuch <= 100; ++versuch) {
        std::wstring name = namen(versuch);
        Griff g(win::CreateFileW(name.c_str(), zugriff, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
        if (g.offen()) {
            datei.name = std::move(name);
            datei.griff = std::move(g);
            return;
        }
        const DWORD fehler = ::GetLastError();
        if (fehler != ERROR_FILE_EXISTS && fehler != ERROR_ALREADY_EXISTS) throw win32_fehler(fehler);
    }
    throw win32_fehler(ERROR_FILE_EXISTS);
}

void schliessen(Griff &g) {
    if (!g.schliessen()) throw win32_fehler(::GetLastError());
}

// The new content, complete and flushed, in a new file of the target's folder.
void neue_datei_schreiben(const std::wstring &ziel, std::span<const char> inhalt, EigeneDatei &neu) {
    const std::wstring ordner = ordner_von(ziel);
    anlegen(neu, GENERIC_WRITE, [&](int) { return ordner + L"\\" + zufallsname(L".tmp"); });
    alles_schreiben(neu.griff.get(), inhalt.data(), inhalt.size());
    if (!win::FlushFileBuffers(neu.griff.get())) throw win32_fehler(::GetLastError());
    // ReplaceFileW and MoveFileExW take it by its name.
    schliessen(neu.griff);
}

bool vorhanden(const std::wstring &name) { return win::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The error codes with which replacing is refused but both files keep their names:
// then the save writes in place. Every other failure is a failure of the save.
bool ersetzen_verweigert(DWORD fehler) {
    switch (fehler) {
        case ERROR_UNABLE_TO_REMOVE_REPLACED:   // held open without delete sharing
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:  // with a backup name, both keep theirs
        case ERROR_SHARING_VIOLATION:
        case ERROR_ACCESS_DENIED:  // the folder lets the file be written, not deleted
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_FUNCTION: return true;
        default: return false;
    }
}

enum class Ausgang { fertig, in_place };

// The attributes a file keeps through a save (read-only is never among them: such a
// file is not written).
constexpr DWORD bleibende_attribute = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Way 1 for an existing target, whose attributes are `attribute`.
Ausgang ersetzen(const std::wstring &ziel, DWORD attribute, std::span<const char> inhalt) {
    EigeneDatei neu;
    neue_datei_schreiben(ziel, inhalt, neu);
    const std::wstring alt = ordner_von(ziel) + L"\\" + zufallsname(L".alt");
    if (win::ReplaceFileW(ziel.c_str(), neu.name.c_str(), alt.c_str(), 0)) {
        neu.name.clear();  // it is the target now
        // Windows carries the attributes over itself; wine's ReplaceFileW does not.
        const DWORD jetzt = win::GetFileAttributesW(ziel.c_str());
        if (jetzt != INVALID_FILE_ATTRIBUTES && (jetzt & bleibende_attribute) != (attribute & bleibende_attribute))
            win::SetFileAttributesW(ziel.c_str(), (jetzt & ~bleibende_attribute) | (attribute & bleibende_attribute));
        // The old file under its hidden name; should it not go, it only holds the old
        // customers, and the save is done.
        win::DeleteFileW(alt.c_str());
        return Ausgang::fertig;
    }
    const DWORD fehler = ::GetLastError();
    // Where ReplaceFileW has moved the old file away but not the new one into its place
    // (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, or anything unforeseen), the old one goes back.
    if (!vorhanden(ziel) && vorhanden(alt)) {
        if (!win::MoveFileExW(alt.c_str(), ziel.c_str(), MOVEFILE_WRITE_THROUGH)) throw win32_fehler(::GetLastError());
        return Ausgang::in_place;
    }
    if (ersetzen_verweigert(fehler)) return Ausgang::in_place;
    throw win32_fehler(fehler);
}

// Way 1 for a new target. in_place here means the name was taken meanwhile: the caller
// then saves to it as to any existing file.
Ausgang neu_anlegen(const std::wstring &ziel, std::span<const char> inhalt) {
    EigeneDatei neu;
    neue_datei_schreiben(ziel, inhalt, neu);
    if (win::MoveFileExW(neu.name.c_str(), ziel.c_str(), MOVEFILE_WRITE_THROUGH)) {
        neu.name.clear();
        return Ausgang::fertig;
    }
    const DWORD fehler = ::GetLastError();
    if (fehler == ERROR_ALREADY_EXISTS || fehler == ERROR_FILE_EXISTS) return Ausgang::in_place;
    throw win32_fehler(fehler);
}

// Copies all of `von` from its start to `nach` at its start; the number of bytes.
std::uint64_t kopieren(HANDLE von, HANDLE nach) {
    if (!win::SetFilePointerEx(von, 0) || !win::SetFilePointerEx(nach, 0)) throw win32_fehler(::GetLastError());
    std::vector<char> puffer(std::size_t{1} << 20);
    std::uint64_t gesamt = 0;
    for (;;) {
        const std::size_t n = alles_lesen(von, puffer.data(), puffer.size());
        if (n == 0) return gesamt;
        alles_schreiben(nach, puffer.data(), n);
        gesamt += n;
        if (n < puffer.size()) return gesamt;
    }
}

// Writes exactly `inhalt` into the open file: from its start, cut to its length, flushed.
void hineinschreiben(HANDLE h, std::span<const char> inhalt) {
    if (!win::SetFilePointerEx(h, 0)) throw win32_fehler(::GetLastError());
    alles_schreiben(h, inhalt.data(), inhalt.size());
    if (!win::SetEndOfFile(h) || !win::FlushFileBuffers(h)) throw win32_fehler(::GetLastError());
}

// Way 2: the file stays the same file.
void in_place_schreiben(const std::wstring &ziel, std::span<const char> inhalt) {
    // Others may go on reading and writing it, as the program that holds it open asked;
    // the exclusive lock keeps a second save of this program out meanwhile (and, on
    // Windows, keeps every reader from seeing half of the new content).
    Griff d(win::CreateFileW(ziel.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!d.offen()) throw win32_fehler(::GetLastError());
    if (!win::LockFileEx(d.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY))
        throw win32_fehler(::GetLastError());

    EigeneDatei kopie;
    const std::wstring ordner = ordner_von(ziel);
    const std::wstring name = name_von(ziel);
    anlegen(kopie, GENERIC_READ | GENERIC_WRITE, [&](int nummer) {
        const std::wstring endung = nummer == 1 ? L".sicherung" : L".sicherung-" + std::to_wstring(nummer);
        // A part of a path holds at most 255 characters.
        return ordner + L"\\" + name.substr(0, 255 - endung.size()) + endung;
    });
    const std::uint64_t alte_laenge = kopieren(d.get(), kopie.griff.get());
    if (!win::FlushFileBuffers(kopie.griff.get())) throw win32_fehler(::GetLastError());

    try {
        hineinschreiben(d.get(), inhalt);
    } catch (...) {
        try {
            kopieren(kopie.griff.get(), d.get());
            if (!win::SetFilePointerEx(d.get(), static_cast<LONGLONG>(alte_laenge)) || !win::SetEndOfFile(d.get()) ||
                !win::FlushFileBuffers(d.get()))
                kopie.behalten = true;
        } catch (const EInOutError &) {
            kopie.behalten = true;
        }
        throw;
    }
}

// A symbolic link or junction is saved through, so that it stays a link: the name of
// the file it ends at, in the long form.
std::wstring ziel_hinter_verweis(const std::wstring &name) {
    Griff g(win::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL));
    if (!g.offen()) {
        const DWORD fehler = ::GetLastError();
        // A dangling link: a new file at the link's own name would replace the link,
        // so the save is refused as a link to nowhere is on Linux when its folder is gone.
        throw win32_fehler(fehler);
    }
    std::vector<wchar_t> puffer(MAX_PATH);
    for (;;) {
        const DWORD n = win::GetFinalPathNameByHandleW(g.get(), puffer.data(), static_cast<DWORD>(puffer.size()));
        if (n == 0) throw win32_fehler(::GetLastError());
        if (n < puffer.size()) return {puffer.data(), n};
        puffer.resize(n + 1);
    }
}

}  // namespace

void kundendatei_schreiben(const std::string &pfad, const KundenListe &liste) {
    std::wstring ziel = voller_pfad(pfad);
    if (ist_geraetename(ziel)) throw EInOutError(zugriff_verweigert);
    const auto inhalt = bytes_der_liste(liste);
    for (int runde = 0; runde < 3; ++runde) {
        DWORD attribute = win::GetFileAttributesW(ziel.c_str());
        if (attribute == INVALID_FILE_ATTRIBUTES) {
            // A missing folder reads ERROR_PATH_NOT_FOUND, "Ungültiger Dateiname".
            const DWORD fehler = ::GetLastError();
            if (fehler != ERROR_FILE_NOT_FOUND) throw win32_fehler(fehler);
            if (neu_anlegen(ziel, inhalt) == Ausgang::fertig) return;
            continue;  // created by someone else meanwhile: saved to as it is now
        }
        if ((attribute & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            ziel = ziel_hinter_verweis(ziel);
            attribute = win::GetFileAttributesW(ziel.c_str());
            if (attribute == INVALID_FILE_ATTRIBUTES) throw win32_fehler(::GetLastError());
        }
        // A folder is no file; a read-only file is not written.
        if ((attribute & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
            throw EInOutError(zugriff_verweigert);
        {
            // What the name is, and whether this user may write it (its ACL), before
            // anything is created: a device or pipe under a file's name is refused, and
            // a file held open by a program that shares no writing gives its sharing
            // violation here.
            const Griff probe(win::CreateFileW(ziel.c_str(), GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL));
            if (!probe.offen()) throw win32_fehler(::GetLastError());
            nur_datentraeger(probe.get());
        }
        if (ersetzen(ziel, attribute, inhalt) == Ausgang::in_place) in_place_schreiben(ziel, inhalt);
        return;
    }
    throw win32_fehler(ERROR_FILE_EXISTS);
}

// Windows stops no process for a file that grows too large: nothing to prepare.
void kundendatei_vorbereiten() {}
