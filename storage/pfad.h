// Path helpers of the file layer.
#pragma once

#include <string>

// The folder part of a path: "." for a bare name, "/" for a name in the root.
inline std::string ordner_von(const std::string &pfad) {
    const auto schnitt = pfad.find_last_of('/');
    if (schnitt == std::string::npos) return ".";
    if (schnitt == 0) return "/";
    return pfad.substr(0, schnitt);
}
