#include "platform/posix/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace posix {

StandardDescriptors open_closed_standard_descriptors() noexcept {
    StandardDescriptors found{{false, false, false}, -1, 0};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        found.was_closed[fd] = true;
        // open() takes the lowest free descriptor, which is this one: the
        // lower ones are open by now.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened == fd) {
            continue;
        }
        found.failed = fd;
        found.error = opened >= 0 ? EBADF : errno;
        if (opened >= 0) {
            ::close(opened);
        }
        break;
    }
    return found;
}

}  // namespace posix
