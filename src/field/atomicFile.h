// Writing a whole file so that readers see either nothing or every byte: a temporary name in the
// same folder, renamed over the target once the content is on disk.
#pragma once

#include <string>

namespace kestro {

// Writes `content` to `path` through a temporary file beside it ("<path>.tmp-<pid>-<n>") and
// renames it into place. On failure the target is left as it was, the temporary file is removed,
// `error` says what failed (with the path) and false is returned.
bool writeFileAtomically(const std::string& path, const std::string& content, std::string& error);

}  // namespace kestro
