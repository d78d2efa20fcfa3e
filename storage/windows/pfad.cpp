/*
 * Builds the full, prefixed wide name and cuts such names into folder and last part. The steps
 * depend on their order: slashes are replaced first, because Windows no longer normalises a name
 * once it carries "\\?\", and the prefix is chosen last, from the resolved name. The splitting
 * functions look for backslashes only, so they rely on that replacement.
 */
#include "storage/windows/pfad.h"

#include <windows.h>

#include <vector>

#include "storage/windows/fehler.h"
#include "storage/windows/systemaufrufe.h"

namespace {

bool beginnt_mit(const std::wstring &text, const wchar_t *anfang) { return text.rfind(anfang, 0) == 0; }

}  // namespace

namespace plattform {

std::wstring voller_pfad(const std::string &name) {
    std::wstring w = breit(name);
    if (w.empty()) throw win32_fehler(ERROR_FILE_NOT_FOUND);
    for (wchar_t &z : w)
        if (z == L'/') z = L'\\';
    // Already in one of the namespaces that are taken as they stand.
    if (beginnt_mit(w, L"\\\\?\\") || beginnt_mit(w, L"\\\\.\\")) return w;

    // GetFullPathNameW resolves "..", relative names and drive-relative ones ("C:x"), and
    // turns a device name into its "\\.\" form.
    std::vector<wchar_t> puffer(w.size() + MAX_PATH + 1);
    for (;;) {
        const DWORD n = win::GetFullPathNameW(w.c_str(), static_cast<DWORD>(puffer.size()), puffer.data());
        if (n == 0) throw letzter_fehler();
        // On success n leaves out the terminating null; when the buffer is too small, n is the
        // size needed with it, so n is then at least the buffer's size and the call is repeated.
        if (n < puffer.size()) {
            puffer.resize(n);
            break;
        }
        puffer.resize(n + 1);
    }
    std::wstring voll(puffer.begin(), puffer.end());
    if (beginnt_mit(voll, L"\\\\.\\") || beginnt_mit(voll, L"\\\\?\\")) return voll;
    // Tested after the device forms, which start with two backslashes too. "\\server\share\a"
    // loses its first two characters and becomes "\\?\UNC\server\share\a".
    if (beginnt_mit(voll, L"\\\\")) return L"\\\\?\\UNC\\" + voll.substr(2);
    return L"\\\\?\\" + voll;
}

bool ist_geraetename(const std::wstring &voll) { return voll.rfind(L"\\\\.\\", 0) == 0; }

std::wstring ordner_von(const std::wstring &voll) {
    const auto schnitt = voll.find_last_of(L'\\');
    return schnitt == std::wstring::npos ? std::wstring(L".") : voll.substr(0, schnitt);
}

std::wstring name_von(const std::wstring &voll) {
    const auto schnitt = voll.find_last_of(L'\\');
    return schnitt == std::wstring::npos ? voll : voll.substr(schnitt + 1);
}

}  // namespace plattform
