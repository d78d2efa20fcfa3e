// The mark that makes a file the copy this program keeps of one customer file during a
// save in place, the same on every platform.
//
// The mark is written into the copy itself, after the old content, and synced with it
// before the copy gets its name: so a copy that has its name has its mark, on every
// file system (an extended attribute would need one that keeps them, which tmpfs,
// vfat and many network shares do not). The copy is the program's own file, never a
// customer file, so its layout is free. Its name carries the file's identity too
// (dateinamen::kopiename), so that the copy is found without listing the folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whose copy a file is: the customer file's name in its folder and the platform's
// identity of that file, which no other file has while it exists (POSIX: file system,
// inode and birth time or the inode's generation; Windows: volume serial, file index
// and creation time), and how many bytes of old content come before the mark.
struct Kopiemarke {
    std::string name;
    std::uint64_t geraet = 0;
    std::uint64_t nummer = 0;
    std::uint64_t geburt = 0;
    std::uint64_t laenge = 0;
    // A random number of this save alone, which the file's own mark of the save
    // (kopie.cpp) names too: the copy is that save's only where both agree. 0 in a
    // copy of a program that marked only the copy.
    std::uint64_t zeichen = 0;

    // Whether the mark names the same file, by name and identity alike.
    bool gleiche_datei(const Kopiemarke &andere) const {
        return name == andere.name && geraet == andere.geraet && nummer == andere.nummer && geburt == andere.geburt;
    }
};

// The mark's last part is of fixed size and comes at the very end of the copy; the
// name comes before it.
inline constexpr std::size_t markenblock_groesse = 64;

// The bytes to append to the copy's content (the name, then the fixed block).
std::string marke_bytes(const Kopiemarke &m);

// The mark read from the last `markenblock_groesse` bytes of a copy of `groesse` bytes:
// all but the name, and the name's length, which the caller reads just before the
// block. nullopt for bytes that are no mark or do not fit the size.
struct Markenblock {
    Kopiemarke marke;
    std::size_t namenslaenge = 0;
};
std::optional<Markenblock> markenblock_lesen(std::string_view block, std::uint64_t groesse);

// The 64 bits of a file's identity that go into its copy's name.
std::uint64_t kennung(const Kopiemarke &m);
