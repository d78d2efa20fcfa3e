/*
 * Forwards calls to Win32 through two replaceable hooks held in function-local statics. Each
 * wrapper first asks gestoert; a non-zero code makes it return that call's own failure value with
 * the thread's last error set, so callers go through their normal error path. ReadFile and
 * WriteFile then pass their byte count through gekuerzt, which can shrink it. The wrappers also
 * fix the arguments callers have no choice in, such as null security attributes, no overlapped
 * transfers and seeking from the start.
 */
#include "storage/windows/systemaufrufe.h"

#include <utility>

namespace win {

namespace {

// Built on first use, so a hook can be set even while other static objects are still being
// initialised.
Stoerung &stoerung() {
    static Stoerung s;
    return s;
}

Kuerzung &kuerzung() {
    static Kuerzung k;
    return k;
}

// The error code a test asks for, or 0 to make the call.
DWORD gestoert(std::string_view aufruf) {
    const Stoerung &s = stoerung();
    // Calling an empty std::function would throw, so an unset hook counts as 0, no fault.
    const DWORD fehler = s ? s(aufruf) : 0;
    if (fehler != 0) ::SetLastError(fehler);
    return fehler;
}

// How many bytes a transfer may move, kept between 1 and the number asked for. With 100 asked, an
// answer of 0 gives 1, 40 gives 40 and 500 gives 100.
DWORD gekuerzt(std::string_view aufruf, DWORD anzahl) {
    const Kuerzung &k = kuerzung();
    // A request for nothing stays at 0; raising it to 1 would run past the caller's buffer.
    if (!k || anzahl == 0) return anzahl;
    const DWORD erlaubt = k(aufruf, anzahl);
    // 0 becomes 1 because a successful read of no bytes means end of file, and a write of none
    // would bring a caller's loop no further.
    return erlaubt == 0 ? 1 : (erlaubt < anzahl ? erlaubt : anzahl);
}

}  // namespace

// Passing an empty function removes the hook and brings the plain calls back.
void stoerung_setzen(Stoerung s) { stoerung() = std::move(s); }
void kuerzung_setzen(Kuerzung k) { kuerzung() = std::move(k); }

HANDLE CreateFileW(const wchar_t *name, DWORD zugriff, DWORD teilen, DWORD anlage, DWORD flags) {
    if (gestoert("CreateFileW")) return INVALID_HANDLE_VALUE;
    return ::CreateFileW(name, zugriff, teilen, nullptr, anlage, flags, nullptr);
}

BOOL CloseHandle(HANDLE griff) {
    // A refused close has closed all the same, as on POSIX: the handle is gone.
    if (gestoert("CloseHandle")) {
        ::CloseHandle(griff);
        return FALSE;
    }
    return ::CloseHandle(griff);
}

BOOL ReadFile(HANDLE griff, void *puffer, DWORD anzahl, DWORD *gelesen) {
    *gelesen = 0;
    if (gestoert("ReadFile")) return FALSE;
    return ::ReadFile(griff, puffer, gekuerzt("ReadFile", anzahl), gelesen, nullptr);
}

BOOL WriteFile(HANDLE griff, const void *puffer, DWORD anzahl, DWORD *geschrieben) {
    *geschrieben = 0;
    if (gestoert("WriteFile")) return FALSE;
    return ::WriteFile(griff, puffer, gekuerzt("WriteFile", anzahl), geschrieben, nullptr);
}

BOOL FlushFileBuffers(HANDLE griff) {
    if (gestoert("FlushFileBuffers")) return FALSE;
    return ::FlushFileBuffers(griff);
}

DWORD GetFileType(HANDLE griff) {
    // The system also answers FILE_TYPE_UNKNOWN without an error, so a caller has to clear the
    // last error beforehand to tell the two apart.
    if (gestoert("GetFileType")) return FILE_TYPE_UNKNOWN;
    return ::GetFileType(griff);
}

BOOL GetFileSizeEx(HANDLE griff, LARGE_INTEGER *groesse) {
    if (gestoert("GetFileSizeEx")) return FALSE;
    return ::GetFileSizeEx(griff, groesse);
}

BOOL GetFileInformationByHandle(HANDLE griff, BY_HANDLE_FILE_INFORMATION *angaben) {
    if (gestoert("GetFileInformationByHandle")) return FALSE;
    return ::GetFileInformationByHandle(griff, angaben);
}

BOOL SetFilePointerEx(HANDLE griff, LONGLONG stelle) {
    if (gestoert("SetFilePointerEx")) return FALSE;
    LARGE_INTEGER wohin;
    wohin.QuadPart = stelle;
    return ::SetFilePointerEx(griff, wohin, nullptr, FILE_BEGIN);
}

BOOL SetEndOfFile(HANDLE griff) {
    if (gestoert("SetEndOfFile")) return FALSE;
    return ::SetEndOfFile(griff);
}

BOOL LockFileEx(HANDLE griff, DWORD flags) {
    if (gestoert("LockFileEx")) return FALSE;
    // Offset 0 with both length halves at MAXDWORD covers the whole file and the space beyond its
    // present end, so bytes appended later are locked as well. Unless flags hold
    // LOCKFILE_FAIL_IMMEDIATELY, the call waits for the lock.
    OVERLAPPED ab_anfang{};
    return ::LockFileEx(griff, flags, 0, MAXDWORD, MAXDWORD, &ab_anfang);
}

DWORD GetFileAttributesW(const wchar_t *name) {
    if (gestoert("GetFileAttributesW")) return INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesW(name);
}

BOOL SetFileAttributesW(const wchar_t *name, DWORD attribute) {
    if (gestoert("SetFileAttributesW")) return FALSE;
    return ::SetFileAttributesW(name, attribute);
}

DWORD GetFullPathNameW(const wchar_t *name, DWORD groesse, wchar_t *puffer) {
    // 0 is the failure value here; any other answer is a length, which may exceed groesse when the
    // buffer is too small.
    if (gestoert("GetFullPathNameW")) return 0;
    return ::GetFullPathNameW(name, groesse, puffer, nullptr);
}

DWORD GetFinalPathNameByHandleW(HANDLE griff, wchar_t *puffer, DWORD groesse) {
    if (gestoert("GetFinalPathNameByHandleW")) return 0;
    // Asks for the drive-letter form, which comes back with "\\?\" already in front.
    return ::GetFinalPathNameByHandleW(griff, puffer, groesse, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
}

BOOL ReplaceFileW(const wchar_t *ersetzt, const wchar_t *ersatz, const wchar_t *sicherung, DWORD flags) {
    if (gestoert("ReplaceFileW")) return FALSE;
    return ::ReplaceFileW(ersetzt, ersatz, sicherung, flags, nullptr, nullptr);
}

BOOL MoveFileExW(const wchar_t *von, const wchar_t *nach, DWORD flags) {
    if (gestoert("MoveFileExW")) return FALSE;
    return ::MoveFileExW(von, nach, flags);
}

BOOL DeleteFileW(const wchar_t *name) {
    if (gestoert("DeleteFileW")) return FALSE;
    return ::DeleteFileW(name);
}

BOOL SetFileInformationByHandle(HANDLE griff, FILE_INFO_BY_HANDLE_CLASS art, void *angaben, DWORD groesse) {
    if (gestoert("SetFileInformationByHandle")) return FALSE;
    return ::SetFileInformationByHandle(griff, art, angaben, groesse);
}

HANDLE FindFirstFileW(const wchar_t *muster, WIN32_FIND_DATAW *daten) {
    if (gestoert("FindFirstFileW")) return INVALID_HANDLE_VALUE;
    return ::FindFirstFileW(muster, daten);
}

DWORD GetSecurityInfo(HANDLE griff, SECURITY_INFORMATION was, PSID *besitzer, PSECURITY_DESCRIPTOR *sd) {
    *besitzer = nullptr;
    *sd = nullptr;
    // The code is the return value itself, so callers test it against 0 instead of asking
    // GetLastError. On success besitzer points into the block sd, so it is valid only until that
    // block is freed and is not freed on its own.
    if (const DWORD fehler = gestoert("GetSecurityInfo")) return fehler;
    return ::GetSecurityInfo(griff, SE_FILE_OBJECT, was, besitzer, nullptr, nullptr, nullptr, sd);
}

}  // namespace win
