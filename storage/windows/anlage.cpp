// The files a save creates beside the target, on Windows: hidden, random names, and
// removed through their handle unless they are kept.
#include "storage/windows/anlage.h"

#include <random>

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

std::wstring zufallsname(std::string_view hinten) { return dateinamen::tempname<wchar_t>(zufall(), hinten); }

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
