// Runs a check with the rights of an ordinary user, for the tests of what
// such a user may not do.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// The result (0..255) of `check` run as an ordinary user: as the caller when
// it is one, otherwise, as root, in a child process that has become the user
// nobody, after `folder` was made searchable for it. -1 when the child could
// not become nobody.
inline int asOrdinaryUser(const std::string& folder, const std::function<int()>& check) {
    if (geteuid() != 0) {
        return check();
    }
    const pid_t child = fork();
    if (child == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || chmod(folder.c_str(), 0755) != 0 || setgroups(0, nullptr) != 0 ||
            setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
            _exit(255);
        }
        _exit(check() & 0xFF);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}
