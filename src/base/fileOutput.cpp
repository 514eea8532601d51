#include "base/fileOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kestro {

namespace {

constexpr int temporaryAttempts = 100;  // names tried before giving up on a crowded folder
// What marks a hidden temporary of ours: ".NAME" + this + "PID-N".
constexpr std::string_view temporaryMark = ".kestro-";

Fault systemFault(const std::string& path, const std::string& what, int code) {
    return Fault{path, 0, what + ": " + std::strerror(code)};
}

std::pair<std::string, std::string> folderAndName(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return {".", trimmed};
    return {slash == 0 ? "/" : trimmed.substr(0, slash), trimmed.substr(slash + 1)};
}

std::string temporaryName(const std::string& folder, const std::string& name, int attempt) {
    return folder + "/." + name + std::string(temporaryMark) + std::to_string(::getpid()) + "-" +
           std::to_string(attempt);
}

// Writes every byte to an open descriptor, retrying interrupted writes.
bool writeAll(int fd, std::string_view content, int& code) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            code = written < 0 ? errno : ENOSPC;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Flushes a folder's entries (a rename is durable only once its folder is).
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A new file at `path` with `content`, flushed to the disk; O_EXCL so that nothing of someone
// else's is ever opened, mode 0666 so that the umask gives it the mode of any new file.
bool writeNewFile(const std::string& path, std::string_view content, int& code) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        code = errno;
        return false;
    }
    if (!writeAll(fd, content, code) || ::fsync(fd) != 0) {
        if (code == 0) code = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        code = errno;
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// `content` in a new file beside `name` in `folder` under the first free temporary name, whose
// path is left in `temporary`; `code` is the error when none could be written.
bool writeUnderTemporaryName(const std::string& folder, const std::string& name,
                             std::string_view content, std::string& temporary, int& code) {
    code = EEXIST;
    bool written = false;
    for (int attempt = 0; attempt < temporaryAttempts && code == EEXIST; ++attempt) {
        temporary = temporaryName(folder, name, attempt);
        code = 0;
        written = writeNewFile(temporary, content, code);
    }
    return written;
}

// Writes `content` beside `target` under a temporary name and renames it over `target`.
bool replaceRegularFile(const std::string& target, const std::string& shownAs,
                        std::string_view content, Fault& fault) {
    const auto [folder, name] = folderAndName(target);
    std::string temporary;
    int code = 0;
    if (!writeUnderTemporaryName(folder, name, content, temporary, code)) {
        fault = systemFault(shownAs, "cannot write", code);
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        code = errno;
        ::unlink(temporary.c_str());
        fault = systemFault(shownAs, "cannot rename the finished file into place", code);
        return false;
    }
    syncFolder(folder);
    return true;
}

// The process whose id is in a temporary name of ours has ended.
bool ownerHasEnded(const std::string& entry, const std::string& prefix) {
    const std::string rest = entry.substr(prefix.size());
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || *end != '-' || pid <= 0 || pid > INT_MAX) return false;
    if (pid == ::getpid()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes hidden folders and files that a killed run left beside `name` in `parent`.
void removeLeftovers(const std::string& parent, const std::string& name) {
    const std::string prefix = "." + name + std::string(temporaryMark);
    DIR* dir = ::opendir(parent.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName.rfind(prefix, 0) == 0 && ownerHasEnded(entryName, prefix)) {
            stale.push_back(parent + "/" + entryName);
        }
    }
    ::closedir(dir);
    for (const std::string& path : stale) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

bool writable(const std::string& path) {
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

// The nearest folder on the way up from `path` that exists.
std::string nearestExisting(std::string path) {
    struct stat info {};
    while (::stat(path.c_str(), &info) != 0) {
        const auto [parent, name] = folderAndName(path);
        if (parent == path) break;
        path = parent;
    }
    return path;
}

// Every file of a result, one at a time: visit(name, content) for each; false stops, with the
// fault set by whoever stopped.
using FileVisitor = std::function<bool(const std::string& name, std::string_view content)>;
using FileSource = std::function<bool(const FileVisitor& visit, Fault& fault)>;

// The old writing in place, for a folder whose parent cannot be written: each file under a
// temporary name, then all renamed.
bool writeFilesInPlace(const std::string& folder, const FileSource& source, Fault& fault) {
    std::vector<std::string> names;
    std::vector<std::string> temporaries;
    auto removeTemporaries = [&](std::size_t from) {
        for (std::size_t i = from; i < temporaries.size(); ++i) ::unlink(temporaries[i].c_str());
    };
    const bool made = source(
        [&](const std::string& name, std::string_view content) {
            removeLeftovers(folder, name);
            std::string temporary;
            int code = 0;
            if (!writeUnderTemporaryName(folder, name, content, temporary, code)) {
                fault = systemFault(folder + "/" + name, "cannot write", code);
                return false;
            }
            names.push_back(name);
            temporaries.push_back(temporary);
            return true;
        },
        fault);
    if (!made) {
        removeTemporaries(0);
        return false;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string target = folder + "/" + names[i];
        if (std::rename(temporaries[i].c_str(), target.c_str()) != 0) {
            const int code = errno;
            removeTemporaries(i);
            fault = systemFault(target,
                                i == 0 ? "cannot rename into place"
                                       : "cannot rename into place (the folder now mixes new "
                                         "and earlier files)",
                                code);
            return false;
        }
    }
    syncFolder(folder);
    return true;
}

bool replaceFolderFrom(const std::string& folder, const FileSource& source, Fault& fault);

}  // namespace

bool writeFileWhole(const std::string& path, std::string_view content, Fault& fault) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) {
            fault = systemFault(path, "cannot write", errno);
            return false;
        }
        return replaceRegularFile(path, path, content, fault);
    }
    std::string target = path;
    if (S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) {
            fault = systemFault(path, "a symbolic link to nothing that can be written", errno);
            return false;
        }
        target = resolved;
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        fault = systemFault(path, "cannot write", errno);
        return false;
    }
    if (S_ISREG(info.st_mode)) return replaceRegularFile(target, path, content, fault);
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
        // A device or a pipe is written, never replaced: a rename would put a regular file where
        // the system's node was.
        const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            fault = systemFault(path, "cannot open for writing", errno);
            return false;
        }
        int code = 0;
        const bool written = writeAll(fd, content, code);
        if (::close(fd) != 0 && written) code = errno;
        if (!written || code != 0) {
            fault = systemFault(path, "cannot write", code);
            return false;
        }
        return true;
    }
    fault = Fault{path, 0,
                  S_ISDIR(info.st_mode)
                      ? "a folder, not a file"
                      : "not a regular file, a character device or a pipe: not written"};
    return false;
}

bool checkResultFolder(const std::string& folder, Fault& fault) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            fault = Fault{folder, 0, "not a folder"};
            return false;
        }
        const std::string parent = folderAndName(folder).first;
        if (!writable(parent) && !writable(folder)) {
            fault = systemFault(folder, "cannot write the results here", EACCES);
            return false;
        }
        return true;
    }
    const std::string existing = nearestExisting(folderAndName(folder).first);
    struct stat parentInfo {};
    if (::stat(existing.c_str(), &parentInfo) != 0 || !S_ISDIR(parentInfo.st_mode)) {
        fault = Fault{folder, 0, "cannot be created: " + existing + " is not a folder"};
        return false;
    }
    if (!writable(existing)) {
        fault = systemFault(folder, "cannot be created in " + existing, EACCES);
        return false;
    }
    return true;
}

bool replaceFolder(const std::string& folder, const NamedFiles& files, Fault& fault) {
    return replaceFolderFrom(
        folder,
        [&](const FileVisitor& visit, Fault&) {
            for (const auto& [name, content] : files)
                if (!visit(name, content)) return false;
            return true;
        },
        fault);
}

bool replaceFolder(const std::string& folder, const std::vector<FileBatch>& batches, Fault& fault) {
    return replaceFolderFrom(
        folder,
        [&](const FileVisitor& visit, Fault& why) {
            for (const FileBatch& batch : batches) {
                NamedFiles files;
                if (!batch(files, why)) return false;
                for (const auto& [name, content] : files)
                    if (!visit(name, content)) return false;
            }
            return true;
        },
        fault);
}

namespace {

bool replaceFolderFrom(const std::string& folder, const FileSource& source, Fault& fault) {
    const auto [parent, name] = folderAndName(folder);
    std::error_code code;
    std::filesystem::create_directories(parent, code);
    if (code) {
        fault = Fault{folder, 0, "cannot create its parent folder: " + code.message()};
        return false;
    }
    removeLeftovers(parent, name);
    struct stat old {};
    const bool exists = ::stat(folder.c_str(), &old) == 0;
    if (exists && !S_ISDIR(old.st_mode)) {
        fault = Fault{folder, 0, "not a folder"};
        return false;
    }
    if (exists && !writable(parent)) {
        if (!writable(folder)) {
            fault = systemFault(folder, "cannot write the results here", EACCES);
            return false;
        }
        return writeFilesInPlace(folder, source, fault);
    }

    std::string fresh;
    int error = EEXIST;
    for (int attempt = 0; attempt < temporaryAttempts && error == EEXIST; ++attempt) {
        fresh = temporaryName(parent, name, attempt);
        error = ::mkdir(fresh.c_str(), 0777) == 0 ? 0 : errno;
    }
    if (error != 0) {
        fault = systemFault(folder, "cannot create a folder beside it", error);
        return false;
    }
    auto abandon = [&](const Fault& why) {
        std::error_code ignored;
        std::filesystem::remove_all(fresh, ignored);
        fault = why;
        return false;
    };
    Fault made;
    const bool written = source(
        [&](const std::string& fileName, std::string_view content) {
            int writeError = 0;
            if (writeNewFile(fresh + "/" + fileName, content, writeError)) return true;
            made = systemFault(folder + "/" + fileName, "cannot write", writeError);
            return false;
        },
        made);
    if (!written) return abandon(made);
    // The folder keeps the permissions it had; a new one gets those of any new folder.
    if (exists) ::chmod(fresh.c_str(), old.st_mode & 07777);
    syncFolder(fresh);

    if (!exists) {
        if (::rename(fresh.c_str(), folder.c_str()) == 0) {
            syncFolder(parent);
            return true;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) {
            return abandon(systemFault(folder, "cannot move the results into place", errno));
        }
        // Made by someone else meanwhile: exchanged below like any existing folder.
    }
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) {
            return abandon(systemFault(folder, "cannot exchange the results into place", errno));
        }
        // No exchange on this file system: the old folder aside, the new one in, one by one.
        std::string aside;
        int asideError = EEXIST;
        for (int attempt = temporaryAttempts;
             attempt < 2 * temporaryAttempts && asideError == EEXIST; ++attempt) {
            aside = temporaryName(parent, name, attempt);
            asideError = ::rename(folder.c_str(), aside.c_str()) == 0 ? 0 : errno;
            if (asideError == ENOTEMPTY) asideError = EEXIST;
        }
        if (asideError != 0) {
            return abandon(
                systemFault(folder, "cannot move the earlier results aside", asideError));
        }
        if (::rename(fresh.c_str(), folder.c_str()) != 0) {
            const int moveError = errno;
            ::rename(aside.c_str(), folder.c_str());
            return abandon(systemFault(folder, "cannot move the results into place", moveError));
        }
        fresh = aside;
    }
    syncFolder(parent);
    // `fresh` now names the earlier content.
    std::error_code ignored;
    std::filesystem::remove_all(fresh, ignored);
    return true;
}

}  // namespace

DeferredSignals::DeferredSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

DeferredSignals::~DeferredSignals() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kestro
