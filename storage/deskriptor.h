// What reading and writing the customer file share: an owned file descriptor, the
// retry of an interrupted call, and the loops that move a whole buffer.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>

#include "storage/systemaufrufe.h"

// One read() or write() moves at most this much; Linux caps a call near 2 GiB.
inline constexpr std::size_t datei_block = std::size_t{1} << 30;

// Repeats a call that a signal interrupted. Never for close(), which has released the
// descriptor whatever it answers.
template <class Aufruf>
auto wiederholt(Aufruf aufruf) {
    for (;;) {
        auto r = aufruf();
        if (r >= 0 || errno != EINTR) return r;
    }
}

class Deskriptor {
public:
    explicit Deskriptor(int fd = -1) noexcept : fd_(fd) {}
    Deskriptor(const Deskriptor &) = delete;
    Deskriptor &operator=(const Deskriptor &) = delete;
    Deskriptor(Deskriptor &&anderer) noexcept : fd_(anderer.fd_) { anderer.fd_ = -1; }
    Deskriptor &operator=(Deskriptor &&anderer) noexcept {
        if (this != &anderer) {
            if (fd_ >= 0) sys::close(fd_);
            fd_ = anderer.fd_;
            anderer.fd_ = -1;
        }
        return *this;
    }
    ~Deskriptor() {
        if (fd_ >= 0) sys::close(fd_);
    }
    int get() const noexcept { return fd_; }
    // Closes now and reports the result; close can be the first to see a write fail.
    int schliessen() noexcept {
        const int r = sys::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

// Writes all `groesse` bytes, retrying interrupted calls. Throws EInOutError: the
// message for errno (named after `pfad`), or zu_wenig_speicherplatz for a write
// that moved nothing.
void alles_schreiben(int fd, const char *daten, std::size_t groesse, const std::string &pfad);

// Reads until `groesse` bytes have come or the file has ended, retrying interrupted
// calls, and answers how many came: fewer than asked only at the end of the file.
// Throws EInOutError with the message for errno (named after `pfad`).
std::size_t alles_lesen(int fd, char *ziel, std::size_t groesse, const std::string &pfad);
