// The benchmark started again as a child process, for what must be measured in a
// process of its own: peak memory, and the first load or sort of a fresh program.
#pragma once

#include <string>
#include <vector>

// Starts this program with `argumente` (after the program's name), waits for it and
// answers what it wrote to standard output. Throws std::runtime_error when it cannot
// be started or does not end with status 0.
std::string kind_ausfuehren(const std::vector<std::string> &argumente);
