#include "field/atomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestro {

namespace {

std::string failure(const std::string& path, const char* what, int code) {
    return path + ": " + what + ": " + std::strerror(code);
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::string& content, std::string& error) {
    // O_EXCL on a name of our own (not mkstemp) so that the file gets the mode the umask allows
    // for ordinary files, as if it had been written in place.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = failure(path, "cannot create a temporary file", errno);
        return false;
    }
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int code = written < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temporary.c_str());
            error = failure(path, "cannot write", code);
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        error = failure(path, "cannot write", code);
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        error = failure(path, "cannot rename the temporary file into place", code);
        return false;
    }
    return true;
}

}  // namespace kestro
