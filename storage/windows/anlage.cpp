// The files a save creates beside the target, on Windows: hidden, random names, and
// removed through their handle unless they are kept.
#include "storage/windows/anlage.h"

#include <optional>
#include <random>
#include <string>

#include "storage/dateinamen.h"
#include "storage/windows/fehler.h"
#include "storage/windows/intern.h"
#include "storage/windows/systemaufrufe.h"

namespace plattform {

std::uint64_t zufall() {
    static std::mt19937_64 quelle = [] {
        std::random_device geraet;
        return std::mt19937_64((std::uint64_t{geraet()} << 32) ^ geraet() ^ ::GetCurrentProcessId());
    }();
    return quelle();
}

namespace {

// When the process began (its creation time): with its id it names one process of this
// machine for good, also once the id is given to another. Empty where it cannot be
// asked.
std::optional<std::uint32_t> beginn(HANDLE prozess) {
    FILETIME erzeugt{}, ende{}, kern{}, nutzer{};
    if (!::GetProcessTimes(prozess, &erzeugt, &ende, &kern, &nutzer)) return std::nullopt;
    const std::string zeit = std::to_string(erzeugt.dwHighDateTime) + "." + std::to_string(erzeugt.dwLowDateTime);
    return static_cast<std::uint32_t>(dateinamen::streuwert(zeit));
}

}  // namespace

std::uint64_t dieser_rechner() {
    static const std::uint64_t rechner = [] {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD laenge = MAX_COMPUTERNAME_LENGTH + 1;
        if (!::GetComputerNameW(name, &laenge)) laenge = 0;
        return dateinamen::streuwert(utf8(std::wstring(name, laenge)));
    }();
    return rechner;
}

bool laeuft_noch(std::uint32_t prozess, std::uint32_t start) {
    const HANDLE griff = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, prozess);
    if (!griff) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // no such process: it has ended
    DWORD ausgang = 0;
    const bool beendet = ::GetExitCodeProcess(griff, &ausgang) && ausgang != STILL_ACTIVE;
    const auto jetzt = beginn(griff);
    ::CloseHandle(griff);
    if (beendet) return false;
    return !jetzt || *jetzt == start;  // another start: the id was given again
}

std::wstring zufallsname(std::string_view hinten) {
    const dateinamen::Herkunft herkunft{dieser_rechner(), beginn(::GetCurrentProcess()).value_or(0),
                                        static_cast<std::uint32_t>(::GetCurrentProcessId())};
    return dateinamen::restname<wchar_t>(herkunft, zufall(), hinten);
}

Datei neu_erzeugen(const std::wstring &name, DWORD zugriff) {
    return als_datei(win::CreateFileW(name.c_str(), zugriff, 0, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN));
}

void loeschen_beim_schliessen(const Datei &d) {
    FILE_DISPOSITION_INFO weg{};
    weg.DeleteFile = TRUE;
    win::SetFileInformationByHandle(h(d), FileDispositionInfo, &weg, sizeof weg);
}

Anlage::Anlage() : verbleib(new Verbleib) {}
void Anlage::VerbleibWeg::operator()(Verbleib *verbleib) const noexcept { delete verbleib; }

void Anlage::aufgeben() noexcept {
    if (verbleib && datei.offen() && !verbleib->behalten) loeschen_beim_schliessen(datei);
}

}  // namespace plattform
