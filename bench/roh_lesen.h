// The limit a load is measured beside: read() of a whole file into a freshly
// allocated buffer, as plain as it gets.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

struct Roh_lesen {
    std::string datei;
    std::unique_ptr<char[]> puffer;
    std::size_t groesse = 0;

    void operator()() {
        const int fd = ::open(datei.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("open failed");
        const std::unique_ptr<const int, void (*)(const int *)> schliessen(&fd, [](const int *d) { ::close(*d); });
        struct stat st {};
        if (::fstat(fd, &st) != 0) throw std::runtime_error("fstat failed");
        groesse = static_cast<std::size_t>(st.st_size);
        puffer.reset(new char[groesse]);
        for (std::size_t gelesen = 0; gelesen < groesse;) {
            const ssize_t n = ::read(fd, puffer.get() + gelesen, std::min<std::size_t>(groesse - gelesen, 1u << 30));
            if (n <= 0) throw std::runtime_error("read failed");
            gelesen += static_cast<std::size_t>(n);
        }
    }
};
