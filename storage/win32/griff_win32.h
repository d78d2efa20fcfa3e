// What reading and writing the customer file share on Windows: an owned handle and the
// loops that move a whole buffer.
#pragma once

#include <windows.h>

#include <cstddef>

#include "storage/win32/systemaufrufe_win32.h"

// One ReadFile or WriteFile moves at most this much; a call's count is a DWORD.
inline constexpr std::size_t win32_block = std::size_t{1} << 30;

class Griff {
public:
    explicit Griff(HANDLE h = INVALID_HANDLE_VALUE) noexcept : h_(h) {}
    Griff(const Griff &) = delete;
    Griff &operator=(const Griff &) = delete;
    Griff(Griff &&anderer) noexcept : h_(anderer.h_) { anderer.h_ = INVALID_HANDLE_VALUE; }
    Griff &operator=(Griff &&anderer) noexcept {
        if (this != &anderer) {
            if (offen()) win::CloseHandle(h_);
            h_ = anderer.h_;
            anderer.h_ = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    ~Griff() {
        if (offen()) win::CloseHandle(h_);
    }
    HANDLE get() const noexcept { return h_; }
    bool offen() const noexcept { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // Closes now and reports the result (FALSE with the error code set).
    BOOL schliessen() noexcept {
        if (!offen()) return TRUE;
        const BOOL r = win::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return r;
    }

private:
    HANDLE h_;
};

// Refuses with zugriff_verweigert what is not a file on a disk (a device, a pipe, a
// console), and passes on the error code where the type cannot be asked.
void nur_datentraeger(HANDLE h);

// Writes all `groesse` bytes. Throws EInOutError: the message for the error code, or
// zu_wenig_speicherplatz for a write that moved nothing.
void alles_schreiben(HANDLE h, const char *daten, std::size_t groesse);

// Reads until `groesse` bytes have come or the file has ended and answers how many came.
// Throws EInOutError with the message for the error code.
std::size_t alles_lesen(HANDLE h, char *ziel, std::size_t groesse);
