// moxly-exchange <a> <b>: swaps two names on one file system in a single step, so that each then
// names what the other did and neither is missing at any moment. The install helper swaps the
// installed application folder with the new one through it.
//
// Exit status: 0 swapped; 3 this kernel or file system cannot swap in one step (nothing changed;
// the caller renames instead); 1 any other failure, named on standard error; 2 wrong usage.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: moxly-exchange <path> <path>\n");
        return 2;
    }
    if (::renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) == 0)
        return 0;
    const int error = errno;
    std::fprintf(stderr, "moxly-exchange: %s\n", std::strerror(error));
    return error == EINVAL || error == ENOSYS || error == ENOTSUP ? 3 : 1;
}
