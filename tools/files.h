// Inputs and outputs as the library needs them: by name. An output is written to a temporary file
// beside its target and renamed over it only once complete, so that a failure or Ctrl-C keeps
// the old file; "-" reads standard input or writes standard output through a temporary file.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vektool {

// The reason a file cannot be read ("No such file or directory", "Is a directory", ...), empty
// when it can.
std::string unreadableReason(const std::string &path);

// The name of an Img 24-bit plane file ('r', 'g' or 'b') beside its header file, as the library
// forms it: the header's name with its extension replaced.
std::string planeName(const std::string &header, char plane);

// Reads standard input to its end, handing each piece to `keep` (which answers empty, or the cause
// it cannot keep it); empty on success, else the cause.
std::string readStandardInput(const std::function<std::string(const char *, size_t)> &keep);

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    // Empty on success, else the cause. "-" copies standard input to a temporary file. `shown`
    // names the file to the user where its path would not (a file in memory); else the path.
    std::string open(const std::string &path, const std::string &shown = "");
    const std::string &path() const { return path_; }      // the name to give the library
    const std::string &shown() const { return shown_; }    // the name to show the user
    bool isStandardInput() const { return !copy_.empty(); }

private:
    std::string path_, shown_, copy_;
};

// Whether a target the caller may not write (a read-only file) is replaced all the same (--force);
// it is refused otherwise.
void replaceReadOnlyFiles(bool replace);

// An output. A regular file (or one that does not exist yet) is replaced as a whole; through a
// symbolic link the file it names is replaced and the link stays. A character or block device, a
// pipe or a socket is written to as it is.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    // Makes the temporary file for a target of the type; empty on success, else the cause. The
    // library may write more files beside it whose names begin as the temporary's does (the
    // planes of an Img 24-bit file, the numbered stills of a movie): they are put in place or
    // removed with it. `several`: the target is the first of such files.
    std::string prepare(const std::string &target, int type, bool several = false);
    const std::string &path() const { return temp_; }  // where the library writes
    bool targetExisted() const { return existed_; }
    // Puts the written file in place (or copies it to standard output); empty on success.
    std::string commit();
    // A stream target (standard output, a device, a pipe or a socket) takes the bytes of a file
    // written in memory instead of the temporary file.
    bool isStream() const { return toStream_; }
    std::string commitBytes(const unsigned char *bytes, size_t size);
    // Removes the temporary file(s); the target stays as it was.
    void discard();

private:
    // Standard output (device empty), or a device, pipe or socket: written through a temporary
    // file that is copied to it once complete.
    std::string prepareStream(const std::string &device, const std::string &extension, bool several);
    // Opens the stream, hands its descriptor to `send` (which answers empty or the cause) and
    // removes the temporary file.
    std::string toStream(const std::function<std::string(int)> &send);
    std::vector<std::string> companions() const;  // the other files written beside the temporary
    std::string target_, temp_, prefix_;  // prefix_: the folder and the start of every name
    std::string device_;
    bool planes_ = false, toStream_ = false, existed_ = false;
    mode_t mode_ = 0644;
};

// A name for an existing file that ends in the extension of its type, for the library calls that
// find the type from the name themselves: a symbolic link in the temporary folder, removed with
// this object. An empty extension keeps the path.
class NamedAs {
public:
    NamedAs(const std::string &path, const std::string &extension);
    ~NamedAs();
    NamedAs(const NamedAs &) = delete;
    NamedAs &operator=(const NamedAs &) = delete;
    const std::string &path() const { return link_.empty() ? path_ : link_; }

private:
    std::string path_, link_;
};

// Replaces the first `from` within the first bytes of the file (its length and 4096 more) by `to`,
// the file rewritten through a temporary one beside it; empty on success or when `from` is not
// there, else the cause.
std::string replaceInHead(const std::string &path, const std::string &from, const std::string &to);

// errno for a write that failed without one: ENOSPC when the file system of `path` is full, else 0.
int fullDiskError(const std::string &path);

}  // namespace vektool
