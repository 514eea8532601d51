// Writing results so that nobody, whatever happens, finds a file or a set of files that looks
// finished and is not: one named file is written beside its target and renamed over it; a set of
// files is written into a folder beside its target folder and swapped in by one atomic step.
// The process's umask is never changed; every written file is flushed to the disk before it is
// renamed.
#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fault.h"

namespace kestro {

// Writes `content` as the file `path`, whole or not at all:
// - a regular file, or no file yet: written to a hidden temporary file in the same folder,
//   flushed to the disk, then renamed over `path`;
// - a symbolic link: followed to the file it names, which is replaced so (the link stays);
// - a character device or a named pipe (/dev/stdout, /dev/null, a pipe to another program):
//   written to directly, never replaced by a regular file;
// - anything else (a folder, a socket, a block device, a link to nothing): refused.
// False with the fault (naming `path`) otherwise; nothing is left behind then.
bool writeFileWhole(const std::string& path, std::string_view content, Fault& fault);

// The files of one result: (name, content) pairs; names are plain file names, no folders.
using NamedFiles = std::vector<std::pair<std::string, std::string>>;

// A step that makes some files of a result, called when they are to be written: what it puts in
// `files` is written and freed before the next step runs, so that a result of several large
// files never needs them all in memory at once. False with the fault when it cannot make them.
using FileBatch = std::function<bool(NamedFiles& files, Fault& fault)>;

// Whether `folder` can receive a result, judged before any work is done: it exists as a folder
// or can be created (its nearest existing parent is a writable folder), and either its parent is
// writable (for the swap) or the folder itself is (for the fallback). False with the fault.
bool checkResultFolder(const std::string& folder, Fault& fault);

// Replaces the whole content of `folder` (created with its parents when missing) by `files`:
// written into a new hidden folder beside it (".NAME.kestro-PID-N"), each file flushed to the
// disk, then exchanged with `folder` in one step (renameat2 RENAME_EXCHANGE), and the old
// content removed. A failure or a kill at any moment leaves either the complete old content or
// the complete new one; a hidden folder left by a killed run is removed by the next run into the
// same place. Where the file system cannot exchange (EINVAL, ENOSYS) the old folder is renamed
// aside and the new one into place: a kill between the two renames leaves the old content under
// the hidden name and no folder at `folder`. Where the parent cannot be written but the folder
// can, the files are written one by one under temporary names and renamed in place: then a
// failure in the renames can mix old and new files, and the fault says so. The caller decides
// beforehand that the old content may go. False with the fault otherwise.
bool replaceFolder(const std::string& folder, const NamedFiles& files, Fault& fault);

// replaceFolder with the files made batch by batch as they are written (the same folder, the same
// guarantees); a batch that fails leaves the earlier content as it was, like a failed write.
bool replaceFolder(const std::string& folder, const std::vector<FileBatch>& batches, Fault& fault);

// While one lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT are held back for the calling thread and
// delivered when it ends: an interruption during the short writing of results then takes effect
// after the results are complete or cleaned up, never in between.
class DeferredSignals {
  public:
    DeferredSignals();
    ~DeferredSignals();
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;

  private:
    sigset_t previous_{};
};

}  // namespace kestro
