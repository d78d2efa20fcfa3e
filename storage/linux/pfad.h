// Names as the Linux file calls take them: the parts of a path, split at "/".
#pragma once

#include <string>

namespace plattform {

// The last part of a path ("." for "folder/", which names the folder itself).
std::string name_von(const std::string &pfad);
// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string ordner_von(const std::string &pfad);

}  // namespace plattform
