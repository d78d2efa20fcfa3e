/*
 * Both functions cut the text at its last slash, without asking the file system.
 */
#include "storage/linux/pfad.h"

namespace plattform {

std::string name_von(const std::string &pfad) {
    const auto schnitt = pfad.find_last_of('/');
    std::string name = schnitt == std::string::npos ? pfad : pfad.substr(schnitt + 1);
    // Both "a/" and "/" give "."; an empty path stays empty.
    return name.empty() && !pfad.empty() ? "." : name;
}

std::string ordner_von(const std::string &pfad) {
    const auto schnitt = pfad.find_last_of('/');
    if (schnitt == std::string::npos) return ".";
    if (schnitt == 0) return "/";
    return pfad.substr(0, schnitt);
}

}  // namespace plattform
