// What a window remembers of a file on Windows, and whose a file is.
#include <windows.h>

#include <aclapi.h>

#include <vector>

#include "storage/plattform.h"
#include "storage/windows/fehler.h"
#include "storage/windows/intern.h"
#include "storage/windows/pfad.h"
#include "storage/windows/systemaufrufe.h"

namespace plattform {
namespace {

// A FILETIME (100 ns since 1601) as nanoseconds since 1970.
std::int64_t seit_1970_ns(FILETIME zeit) {
    // The halves are joined unsigned, so a low half with its top bit set does not spill into the
    // high one.
    const std::int64_t einheiten =
        static_cast<std::int64_t>((std::uint64_t{zeit.dwHighDateTime} << 32) | zeit.dwLowDateTime);
    // 116'444'736'010'000'000 units leave 10'000'000, which is 1'000'000'000 ns, one second into
    // 1970; earlier times come out negative.
    return (einheiten - 116'444'736'000'000'000) * 100;
}

// Both forms of stand end here, so a state taken from an open handle and one taken by name can be
// compared field by field.
Dateistand stand_von(HANDLE griff) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!win::GetFileInformationByHandle(griff, &info)) throw letzter_fehler();
    Dateistand s;
    s.geraet = info.dwVolumeSerialNumber;
    s.nummer = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    // A high half of 1 and a low half of 0 make 4'294'967'296 bytes.
    s.groesse = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    s.geaendert_ns = seit_1970_ns(info.ftLastWriteTime);
    return s;
}

}  // namespace

Dateistand stand(const Datei &d) { return stand_von(h(d)); }

std::optional<Dateistand> stand(const Ziel &z) {
    // Attributes alone: no sharing is taken from anyone who holds the file open.
    Datei d = als_datei(win::CreateFileW(breit(z.ort->name).c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS));
    if (!d.offen()) {
        const DWORD fehler = ::GetLastError();
        // Only a missing file or folder counts as no state; a refused access or a sharing
        // violation is thrown.
        if (fehler == ERROR_FILE_NOT_FOUND || fehler == ERROR_PATH_NOT_FOUND) return std::nullopt;
        throw win32_fehler(fehler);
    }
    return stand_von(h(d));
}

Herkunft herkunft(const Datei &d) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!win::GetFileInformationByHandle(h(d), &info)) throw letzter_fehler();
    Herkunft her;
    her.zeit = seit_1970_ns(info.ftLastWriteTime) / 1'000'000'000;
    // besitzer will point into the block sd holds, so it is not freed itself and must not be used
    // after LocalFree.
    PSID besitzer = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // A file system without owners (FAT) leaves the name empty.
    if (win::GetSecurityInfo(h(d), OWNER_SECURITY_INFORMATION, &besitzer, &sd) != ERROR_SUCCESS) return her;
    if (besitzer) {
        wchar_t name[256], bereich[256];
        DWORD name_laenge = 256, bereich_laenge = 256;
        SID_NAME_USE art{};
        // An owner whose account cannot be resolved leaves the name empty, yet the comparison
        // below still runs, as it needs only the SID.
        if (::LookupAccountSidW(nullptr, besitzer, name, &name_laenge, bereich, &bereich_laenge, &art))
            her.besitzer = utf8(name);
        HANDLE token = nullptr;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            std::vector<unsigned char> puffer(256);
            DWORD n = 0;
            // The SID lies in puffer behind the TOKEN_USER. Only the user's own SID is compared: a
            // file owned by a group such as Administrators is not eigene, even for a member.
            if (::GetTokenInformation(token, TokenUser, puffer.data(), static_cast<DWORD>(puffer.size()), &n))
                her.eigene = ::EqualSid(reinterpret_cast<TOKEN_USER *>(puffer.data())->User.Sid, besitzer) != FALSE;
            ::CloseHandle(token);
        }
    }
    ::LocalFree(sd);
    return her;
}

std::string anzeigename(const Ziel &z) {
    // "C:\a\b.dat" gives "b.dat"; a name without a separator is returned whole.
    const std::size_t trenner = z.pfad.find_last_of("\\/");
    return trenner == std::string::npos ? z.pfad : z.pfad.substr(trenner + 1);
}

}  // namespace plattform
