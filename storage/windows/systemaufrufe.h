// Every call into the Windows file services that the customer file makes goes through
// these thin wrappers, so that a test can make any one of them fail with any Win32
// error code and check that the file and the list survive it, as the POSIX layer's
// seam does. Without a fault set they are the plain calls. Not wrapped: what cannot
// fail a load or a save (UnlockFileEx, whose answer is not needed; FindNextFileW and
// FindClose after a search that began; GlobalMemoryStatusEx, only a hint).
#pragma once

#include <windows.h>

#include <aclapi.h>

#include <cstddef>
#include <functional>
#include <string_view>

namespace win {

// Called before each wrapped call with the call's name; a non-zero answer is the error
// code (GetLastError) the call then fails with, without being made. Only tests set one.
using Stoerung = std::function<DWORD(std::string_view aufruf)>;
void stoerung_setzen(Stoerung stoerung);

// Called before each ReadFile and WriteFile that is made, with the bytes asked for;
// the answer is how many the call may move (at most those asked, at least 1), so that
// a test can show a short transfer is carried on.
using Kuerzung = std::function<DWORD(std::string_view aufruf, DWORD anzahl)>;
void kuerzung_setzen(Kuerzung kuerzung);

HANDLE CreateFileW(const wchar_t *name, DWORD zugriff, DWORD teilen, DWORD anlage, DWORD flags);
BOOL CloseHandle(HANDLE griff);
BOOL ReadFile(HANDLE griff, void *puffer, DWORD anzahl, DWORD *gelesen);
BOOL WriteFile(HANDLE griff, const void *puffer, DWORD anzahl, DWORD *geschrieben);
BOOL FlushFileBuffers(HANDLE griff);
// FILE_TYPE_UNKNOWN with the error code set when it fails.
DWORD GetFileType(HANDLE griff);
BOOL GetFileSizeEx(HANDLE griff, LARGE_INTEGER *groesse);
BOOL GetFileInformationByHandle(HANDLE griff, BY_HANDLE_FILE_INFORMATION *angaben);
BOOL SetFilePointerEx(HANDLE griff, LONGLONG stelle);
BOOL SetEndOfFile(HANDLE griff);
BOOL LockFileEx(HANDLE griff, DWORD flags);
DWORD GetFileAttributesW(const wchar_t *name);
BOOL SetFileAttributesW(const wchar_t *name, DWORD attribute);
DWORD GetFullPathNameW(const wchar_t *name, DWORD groesse, wchar_t *puffer);
DWORD GetFinalPathNameByHandleW(HANDLE griff, wchar_t *puffer, DWORD groesse);
BOOL ReplaceFileW(const wchar_t *ersetzt, const wchar_t *ersatz, const wchar_t *sicherung, DWORD flags);
BOOL MoveFileExW(const wchar_t *von, const wchar_t *nach, DWORD flags);
BOOL DeleteFileW(const wchar_t *name);
BOOL SetFileInformationByHandle(HANDLE griff, FILE_INFO_BY_HANDLE_CLASS art, void *angaben, DWORD groesse);
HANDLE FindFirstFileW(const wchar_t *muster, WIN32_FIND_DATAW *daten);
// The parts `was` of a file's security descriptor, in one block for LocalFree; the
// error code, as the system's own call answers.
DWORD GetSecurityInfo(HANDLE griff, SECURITY_INFORMATION was, PSID *besitzer, PSECURITY_DESCRIPTOR *sd);

}  // namespace win
