/*
 * Runs the program's own binary as a child with its standard output on a pipe, reads that to the
 * end, then reaps the child and turns a bad ending into an exception.
 */
#include "bench/kindprozess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <stdexcept>

extern char **environ;

std::string kind_ausfuehren(const std::vector<std::string> &argumente) {
    int rohr[2];
    if (::pipe(rohr) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
    std::string programm = "/proc/self/exe";
    // posix_spawn wants non-const char pointers; argv points into these strings, so kopie must
    // stay unchanged until the call.
    std::vector<std::string> kopie = argumente;
    std::vector<char *> argv{programm.data()};
    for (std::string &a : kopie) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t kind = 0;
    const int fehler = ::posix_spawn(&kind, programm.c_str(), &aktionen, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(rohr[1]);
    if (fehler != 0) {
        ::close(rohr[0]);
        throw std::runtime_error("cannot start the child process");
    }
    std::string ausgabe;
    char puffer[256];
    // End of file comes only once every write end is closed, hence the parent's own close above.
    // Reading before waitpid keeps a child from blocking on a full pipe.
    for (ssize_t n; (n = ::read(rohr[0], puffer, sizeof puffer)) != 0;) {
        if (n > 0)
            ausgabe.append(puffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    ::close(rohr[0]);
    int status = 0;
    while (::waitpid(kind, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child process " + argumente.front() + " failed");
    return ausgabe;
}
