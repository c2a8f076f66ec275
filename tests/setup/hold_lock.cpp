// Holds a write lock on each file named, as apt and dpkg lock theirs (once
// whoever holds one now lets it go), until standard input ends; says "held"
// on standard output once it has them all.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const int fd = open(argv[i], O_RDWR | O_CREAT | O_CLOEXEC, 0640);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0) {
            std::fprintf(stderr, "hold_lock: %s: %s\n", argv[i], std::strerror(errno));
            return 1;
        }
    }
    std::puts("held");
    std::fflush(stdout);
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0 || errno == EINTR) {
        errno = 0;
    }
    return 0;
}
