/*
 * Gives code that works by file name a path for each input and output, with temporary files
 * standing in for streams and for outputs not yet complete. An OutputFile goes through prepare,
 * then writing to path(), then commit, or commitBytes for a stream; discard undoes a prepare and
 * also runs from the destructor. Temporary names are registered with addCleanupPath while in use
 * and taken off the list once removed or renamed. Failures come back as text, empty meaning
 * success, and the text is mostly built from errno, so it has to be formed before further system
 * calls. Calls broken off by a signal are repeated unless interruption() reports a stop.
 */
#include "tools/files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "tools/messages.h"
#include "tools/progress.h"
#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

constexpr char kPlanes[] = {'r', 'g', 'b'};

// A bare name lies in ".", and "/a" in "/", so the result is never empty and can be used as a
// directory as it is.
std::string directoryOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temporaryDirectory() {
    const char *dir = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as not set.
    return dir && *dir ? dir : "/tmp";
}

// Creates an empty file named after `pattern` with "XXXXXX" made unique; its name, or empty with
// errno set.
std::string makeTemporary(const std::string &directory, const std::string &tail) {
    std::string name = directory + "/.vek-XXXXXX-" + tail;
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back(0);
    // mkstemps fills in the X's in place, hence the writable, zero-terminated copy. Its second
    // argument is the length of what follows them, the dash and the tail: 6 for "a.png". The file
    // is created for its owner alone, which is why commit sets the mode later.
    const int fd = mkstemps(buffer.data(), int(tail.size() + 1));
    if (fd < 0) return "";
    close(fd);
    return buffer.data();
}

// One write may take fewer bytes than asked, so the loop goes on from where it stopped. On false,
// errno is left for the caller's message.
bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR && !interruption()) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

mode_t newFileMode() {
    // The mask can be read only by replacing it, and it belongs to the whole process, so it is put
    // back at once. A mask of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string unreadableReason(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return osReason(errno);
    struct stat st;
    // Opening a directory for reading succeeds, so it has to be recognised separately.
    const bool directory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    close(fd);
    return directory ? osReason(EISDIR) : "";
}

// The dot must come after the first character of the file name itself: "pic.hdr" gives "pic.r",
// ".pic" gives ".pic.r", and "a.b/pic" gives "a.b/pic.r" because that dot belongs to the folder.
std::string planeName(const std::string &header, char plane) {
    const size_t slash = header.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = header.rfind('.');
    const bool extension = dot != std::string::npos && dot > start;  // not a hidden file's dot
    return (extension ? header.substr(0, dot) : header) + "." + plane;
}

// copy_ is set only for standard input, so a file the user named is never removed.
InputFile::~InputFile() {
    if (copy_.empty()) return;
    unlink(copy_.c_str());
    removeCleanupPath(copy_);
}

std::string readStandardInput(const std::function<std::string(const char *, size_t)> &keep) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR && !interruption()) continue;
        if (n < 0) return interruption() ? "interrupted" : "read failed: " + osReason(errno);
        if (n == 0) return "";
        if (std::string failure = keep(buffer, size_t(n)); !failure.empty()) return failure;
    }
}

std::string InputFile::open(const std::string &path, const std::string &shown) {
    shown_ = shown.empty() ? shownInput(path) : shown;
    if (path != "-") {
        path_ = path;
        const std::string reason = unreadableReason(path);
        return reason.empty() ? "" : "cannot open file: " + reason;
    }
    copy_ = makeTemporary(temporaryDirectory(), "stdin");
    if (copy_.empty()) return "cannot make a temporary copy: " + osReason(errno);
    // Recorded before any data arrives, so a copy left incomplete by a later failure is still
    // removed by the destructor.
    addCleanupPath(copy_);
    path_ = copy_;
    const int out = ::open(copy_.c_str(), O_WRONLY | O_TRUNC);
    if (out < 0) return "cannot make a temporary copy: " + osReason(errno);
    std::string failure = readStandardInput([out](const char *data, size_t size) {
        return writeAll(out, data, size) ? "" : "cannot make a temporary copy: " + osReason(errno);
    });
    // close can report a write error that was held back until then; an earlier failure keeps its
    // own message.
    if (close(out) != 0 && failure.empty()) failure = "cannot make a temporary copy: " + osReason(errno);
    return failure;
}

namespace {

// One setting for the whole process, read by OutputFile::prepare.
bool replaceReadOnly = false;

// The file a name leads to through symbolic links, also when the last one names a file that does
// not exist yet; the name itself when it is no link.
std::string followLinks(const std::string &path) {
    std::string name = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
        // Some file systems report size 0 for a link, so PATH_MAX serves then. readlink adds no
        // terminating zero; the string below is built from the returned length.
        std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(name.c_str(), link.data(), link.size() - 1);
        if (n <= 0) return name;
        const std::string to(link.data(), size_t(n));
        // A relative link counts from the folder that holds it: "/a/l" pointing to "../b/f"
        // becomes "/a/../b/f".
        name = to[0] == '/' ? to : directoryOf(name) + "/" + to;
    }
    return name;  // a loop: the system says so when the file is made
}

// Writes the whole file at `from` to the descriptor; empty on success, else the cause.
std::string copyFile(const std::string &from, int to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0) return "cannot read the temporary file: " + osReason(errno);
    std::string failure;
    char buffer[1 << 16];
    for (ssize_t n; failure.empty() && (n = read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR && !interruption()) continue;
        if (n < 0 || !writeAll(to, buffer, size_t(n))) failure = "write failed: " + osReason(errno);
    }
    close(in);
    return failure;
}

}  // namespace

void replaceReadOnlyFiles(bool replace) { replaceReadOnly = replace; }

// Refuses whatever would make several files, since a stream takes only one; planes_ must therefore
// be set before the call. Write access is tested here so that a refusal comes before the picture
// is written.
std::string OutputFile::prepareStream(const std::string &device, const std::string &extension, bool several) {
    if (planes_) return "Img 24-bit files are four files (a header and three planes); name an output file";
    if (several) return "numbered files cannot go to one stream; name the first output file";
    if (!device.empty() && access(device.c_str(), W_OK) != 0) return "cannot write to it: " + osReason(errno);
    device_ = device;
    toStream_ = true;
    temp_ = makeTemporary(temporaryDirectory(), "stream" + (extension.empty() ? "" : "." + extension));
    if (temp_.empty()) return "cannot make a temporary file: " + osReason(errno);
    addCleanupPath(temp_);
    return "";
}

std::string OutputFile::prepare(const std::string &target, int type, bool several) {
    planes_ = type == IMAGEFILE_IMG24;
    const std::string extension = extensionOf(type);
    if (target == "-") return prepareStream("", extension, several);
    // A device, a pipe or a socket is written to, never replaced (through a link too); the tool's
    // own standard output (/dev/stdout) through the descriptor it has.
    struct stat st, out;
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        const bool isOutput = fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino;
        return prepareStream(isOutput ? "" : target, extension, several);
    }
    // Through a link, the file it names is replaced, not the link.
    target_ = followLinks(target);
    // `st` now describes the file behind the links; the checks and the mode below depend on this
    // second call.
    existed_ = stat(target_.c_str(), &st) == 0;
    if (existed_ && S_ISDIR(st.st_mode)) return "cannot create file: " + osReason(EISDIR);
    // Renaming over a file needs write permission on its folder, not on the file, so without this
    // test a read-only target would be replaced silently.
    if (existed_ && !replaceReadOnly && access(target_.c_str(), W_OK) != 0 && errno == EACCES)
        return "the file is not writable (" + osReason(EACCES) + "); --force replaces it";
    // An existing target passes on its permission bits; a new one gets what the umask allows.
    mode_ = existed_ ? st.st_mode & 07777 : newFileMode();
    // The temporary name ends as the target does, so that the library forms the plane names of
    // an Img 24-bit file beside it in the same way; a long name keeps its tail.
    std::string tail = fileOf(target_);
    if (tail.size() > 120) tail = tail.substr(tail.size() - 120);
    // In the target's own folder, because rename cannot move a file to another file system.
    temp_ = makeTemporary(directoryOf(target_), tail);
    if (temp_.empty()) return "cannot create file: " + osReason(errno);
    // The part shared by all files of this output. For target "/d/pic.img" and temporary
    // "/d/.vek-Ab12Cd-pic.img" it is "/d/.vek-Ab12Cd-"; a plane "/d/.vek-Ab12Cd-pic.r" loses it in
    // commit and becomes "/d/pic.r".
    prefix_ = temp_.substr(0, temp_.size() - tail.size());
    addCleanupPath(temp_);
    // The plane names are registered before the files exist, so they are already known if the
    // writing is interrupted.
    if (planes_)
        for (char plane : kPlanes) addCleanupPath(planeName(temp_, plane));
    return "";
}

std::string OutputFile::toStream(const std::function<std::string(int)> &send) {
    int out = STDOUT_FILENO;
    if (!device_.empty()) {
        // Opening a pipe can wait for its reader, and a signal may end that wait. O_NOCTTY keeps a
        // terminal opened here from becoming the controlling one.
        while ((out = ::open(device_.c_str(), O_WRONLY | O_NOCTTY)) < 0 && errno == EINTR && !interruption()) {
        }
        if (out < 0) {
            // Formed before discard, whose own system calls may change errno.
            const std::string failure = "cannot open it for writing: " + osReason(errno);
            discard();
            return failure;
        }
    }
    std::string failure = send(out);
    if (out != STDOUT_FILENO && close(out) != 0 && failure.empty()) failure = "write failed: " + osReason(errno);
    discard();
    return failure;
}

// Valid only after prepare chose a stream. The temporary file is left unused and removed by
// toStream, so a commit after this answers "nothing written".
std::string OutputFile::commitBytes(const unsigned char *bytes, size_t size) {
    if (!toStream_) return "not a stream";
    return toStream([&](int fd) {
        return writeAll(fd, reinterpret_cast<const char *>(bytes), size) ? "" : "write failed: " + osReason(errno);
    });
}

std::string OutputFile::commit() {
    if (temp_.empty()) return "nothing written";
    if (toStream_) return toStream([this](int fd) { return copyFile(temp_, fd); });
    std::string failure;
    // The files written beside it first: the named one is what readers look for, and it comes
    // last.
    for (const std::string &from : companions()) {
        const std::string to = directoryOf(target_) + "/" + from.substr(prefix_.size());
        chmod(from.c_str(), mode_);
        if (rename(from.c_str(), to.c_str()) != 0) {
            failure = "cannot put " + to + " in place: " + osReason(errno);
            discard();
            return failure;
        }
        removeCleanupPath(from);
    }
    // The mode is set before the rename, so the target never appears under its final name with the
    // temporary file's narrower permissions.
    chmod(temp_.c_str(), mode_);
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        failure = "cannot put the file in place: " + osReason(errno);
        discard();
        return failure;
    }
    removeCleanupPath(temp_);
    // An empty temp_ marks the output as finished: the destructor's discard then leaves the new
    // file alone.
    temp_.clear();
    return "";
}

// Harmless to repeat, as it returns at once when temp_ is empty. The companions are listed before
// temp_ is cleared, because the folder to search comes from it.
void OutputFile::discard() {
    if (temp_.empty()) return;
    for (const std::string &name : companions()) {
        unlink(name.c_str());
        removeCleanupPath(name);
    }
    unlink(temp_.c_str());
    removeCleanupPath(temp_);
    temp_.clear();
}

// Found by listing the folder, since the number of files written beside the temporary is not known
// here. A stream has no prefix_ and so no companions; a folder that cannot be opened gives an
// empty list instead of an exception.
std::vector<std::string> OutputFile::companions() const {
    std::vector<std::string> names;
    if (prefix_.empty()) return names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(directoryOf(temp_), error)) {
        const std::string name = entry.path().string();
        if (name != temp_ && name.compare(0, prefix_.size(), prefix_) == 0) names.push_back(name);
    }
    return names;
}

NamedAs::NamedAs(const std::string &path, const std::string &extension) : path_(path) {
    if (extension.empty()) return;
    // The link will stand in another folder, where a relative target would lead elsewhere, so the
    // absolute path is needed. Each failure in this constructor leaves link_ empty, and path()
    // then answers the original name.
    char *real = realpath(path.c_str(), nullptr);
    if (!real) return;
    const std::string target = real;
    std::free(real);
    link_ = makeTemporary(temporaryDirectory(), "named." + extension);
    if (link_.empty()) return;
    // The reserved name becomes the link; on failure the plain path serves.
    if (unlink(link_.c_str()) != 0 || symlink(target.c_str(), link_.c_str()) != 0) link_.clear();
    else addCleanupPath(link_);
}

NamedAs::~NamedAs() {
    if (link_.empty()) return;
    unlink(link_.c_str());
    removeCleanupPath(link_);
}

std::string replaceInHead(const std::string &path, const std::string &from, const std::string &to) {
    const int in = ::open(path.c_str(), O_RDONLY);
    if (in < 0) return "cannot read the temporary file: " + osReason(errno);
    // The window lets a match start as late as offset 4096: with a `from` of 10 bytes, 4106 are
    // read and such a match ends exactly at the last one.
    std::string head(from.size() + 4096, '\0');
    const ssize_t got = read(in, head.data(), head.size());
    // Only the bytes really read are searched, not the zeros that fill the rest of the buffer.
    const size_t at = got > 0 ? head.substr(0, size_t(got)).find(from) : std::string::npos;
    if (at == std::string::npos) {
        close(in);
        return "";
    }
    const std::string copy = makeTemporary(directoryOf(path), "head");
    const int out = copy.empty() ? -1 : ::open(copy.c_str(), O_WRONLY | O_TRUNC);
    if (out < 0) {
        close(in);
        if (!copy.empty()) unlink(copy.c_str());
        return "cannot make a temporary file: " + osReason(errno);
    }
    addCleanupPath(copy);
    // The whole first block with the replacement made. With 4106 bytes read and 10 bytes at offset
    // 100 replaced by 12, it is 100 + 12 + 3996 = 4108 bytes. `in` already stands behind that
    // block, so the loop below copies just the remainder.
    const std::string start = head.substr(0, at) + to + head.substr(at + from.size(), size_t(got) - at - from.size());
    bool ok = writeAll(out, start.data(), start.size());
    char buffer[1 << 16];
    for (ssize_t n; ok && (n = read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR && !interruption()) continue;
        ok = n > 0 && writeAll(out, buffer, size_t(n));
    }
    // Saved before the closes below can overwrite it.
    const int error = errno;
    close(in);
    // close comes first in the expression, so the descriptor is released even when ok is already
    // false.
    ok = close(out) == 0 && ok;
    ok = ok && rename(copy.c_str(), path.c_str()) == 0;
    if (!ok) unlink(copy.c_str());
    removeCleanupPath(copy);
    return ok ? "" : "write failed: " + osReason(error ? error : errno);
}

int fullDiskError(const std::string &path) {
    struct statvfs fs;
    // The folder is asked because the file itself may not exist. f_bavail leaves out blocks
    // reserved for the superuser, so a disk with only those left counts as full.
    return statvfs(directoryOf(path).c_str(), &fs) == 0 && fs.f_bavail == 0 ? ENOSPC : 0;
}

}  // namespace vektool
