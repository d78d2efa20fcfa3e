#include "storage/kopiemarke.h"

#include "storage/dateinamen.h"

namespace {

// Sixteen bytes no customer file's tail and no hand-made file holds by chance.
constexpr std::string_view kennzeichen{"Kunden-Kopie\0\0\0\x01", 16};

void anhaengen(std::string &ziel, std::uint64_t wert) {
    for (int i = 0; i < 8; ++i, wert >>= 8) ziel += static_cast<char>(wert & 0xff);
}

std::uint64_t lesen(std::string_view quelle, std::size_t ab) {
    std::uint64_t wert = 0;
    for (int i = 7; i >= 0; --i)
        wert = (wert << 8) | static_cast<unsigned char>(quelle[ab + static_cast<std::size_t>(i)]);
    return wert;
}

}  // namespace

std::string marke_bytes(const Kopiemarke &m) {
    std::string b = m.name;
    b += kennzeichen;
    const std::uint64_t werte[] = {m.geraet, m.nummer, m.geburt, m.laenge, std::uint64_t{m.name.size()}, m.zeichen};
    for (const std::uint64_t wert : werte) anhaengen(b, wert);
    b.append(markenblock_groesse - kennzeichen.size() - sizeof werte, '\0');
    return b;
}

std::optional<Markenblock> markenblock_lesen(std::string_view block, std::uint64_t groesse) {
    if (block.size() != markenblock_groesse || block.substr(0, kennzeichen.size()) != kennzeichen) return std::nullopt;
    Markenblock m;
    const std::size_t ab = kennzeichen.size();
    m.marke.geraet = lesen(block, ab);
    m.marke.nummer = lesen(block, ab + 8);
    m.marke.geburt = lesen(block, ab + 16);
    m.marke.laenge = lesen(block, ab + 24);
    const std::uint64_t namenslaenge = lesen(block, ab + 32);
    m.marke.zeichen = lesen(block, ab + 40);
    // A name longer than a name can be, or sizes that do not add up, are no mark.
    if (namenslaenge > dateinamen::name_hoechstens * 4 || m.marke.laenge > groesse ||
        groesse - m.marke.laenge != namenslaenge + markenblock_groesse)
        return std::nullopt;
    m.namenslaenge = static_cast<std::size_t>(namenslaenge);
    return m;
}

std::uint64_t kennung(const Kopiemarke &m) {
    // FNV-1a: a plain, fixed mix of the identity's bytes; nothing here is secret, the
    // mark and the owner decide whether a copy is trusted.
    std::uint64_t h = 0xcbf29ce484222325u;
    for (std::uint64_t wert : {m.geraet, m.nummer, m.geburt})
        for (int i = 0; i < 8; ++i, wert >>= 8) h = (h ^ (wert & 0xff)) * 0x100000001b3u;
    return h;
}
