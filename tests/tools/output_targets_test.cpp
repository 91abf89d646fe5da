// What the tool does with each kind of output target, run as root and as an unprivileged user: a
// regular file is replaced as a whole, the file a symbolic link names is replaced and the link
// stays, a device, a pipe or a socket is written to and stays what it was, and a file the caller
// may not write is refused unless --force is given.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tools/tool_process.h"

using namespace vek::test;

namespace {

// The kinds of file a target can be, for checking that it stayed what it was.
mode_t kindOf(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

mode_t permissionsOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A character device like /dev/null (1, 3) or /dev/full (1, 7): a node of our own in the folder
// when we may make and open one (not on a file system mounted nodev), else the system's (which a
// user without root cannot replace anyway). Empty when neither is safe to use: root without the
// right to make nodes.
std::string deviceNode(const TempDir &dir, const char *name, unsigned minor) {
    const std::string node = dir.path(name);
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0 && chmod(node.c_str(), 0666) == 0) {
        const int fd = open(node.c_str(), O_WRONLY);
        if (fd >= 0) {
            close(fd);
            return node;
        }
        unlink(node.c_str());
    }
    return geteuid() == 0 ? "" : std::string("/dev/") + name;
}

// Binds a Unix socket at the path; the socket file stays when the descriptor is closed.
bool makeSocket(const std::string &path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return bound && chmod(path.c_str(), 0777) == 0;
}

// Reads a pipe to its end in a thread of its own.
class PipeReader {
public:
    explicit PipeReader(const std::string &path)
        : thread_([this, path] {
              const int fd = open(path.c_str(), O_RDONLY);
              char buffer[4096];
              for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) bytes_.insert(bytes_.end(), buffer, buffer + n);
              if (fd >= 0) close(fd);
          }) {}
    const Bytes &finish() {
        thread_.join();
        return bytes_;
    }

private:
    Bytes bytes_;
    std::thread thread_;
};

// One kind of target: how it is made in the folder, and what the run must leave.
struct Target {
    const char *kind;
    std::function<std::string(const TempDir &)> make;  // the target's name; empty: cannot be made here
    int status;                                        // the tool's exit status (as an unprivileged user)
    std::string says;                                  // after "TARGET: "; empty for nothing said
    mode_t staysA;                                     // the kind of file the target still is
};

class OutputTargets : public ::testing::Test {
protected:
    void SetUp() override {
        chmod(dir_.dir().c_str(), 0777);  // the unprivileged runs make their temporary files here
        const ImageSize size{6, 4};
        Bytes rgb(3 * 6 * 4);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37);
        ASSERT_EQ(imageRUX_createFileFromRGB(in_.c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &size, rgb.data(), 0), 0);
        // What the conversion writes to a regular file.
        ASSERT_EQ(runTool(launch({"convert", in_, dir_.path("reference.bmp"), "--mode", "rgb"}, false)), 0);
        reference_ = readFile(dir_.path("reference.bmp"));
        std::string text;
        if (geteuid() == 0 && runTool(launch({"--version"}, true), &text) != 0)
            GTEST_SKIP() << "the user nobody cannot run the tool here: " << text;
    }

    ToolLaunch launch(std::vector<std::string> args, bool unprivileged) const {
        ToolLaunch l(std::move(args));
        l.unprivileged = unprivileged;
        return l;
    }

    // Converts to the target as root (when the tests run as root) and as an unprivileged user.
    void convertTo(const Target &t) {
        for (bool unprivileged : {false, true}) {
            SCOPED_TRACE(std::string(t.kind) + (unprivileged ? ", unprivileged" : ", as the test's own user"));
            const std::string target = t.make(dir_);
            if (target.empty()) {
                std::printf("skipped (root without the right to make device nodes): %s\n", t.kind);
                continue;
            }
            std::unique_ptr<PipeReader> reader;
            if (kindOf(target) == S_IFIFO) reader = std::make_unique<PipeReader>(target);
            std::string text;
            const int status = runTool(launch({"convert", in_, target, "--type", "bmp", "--mode", "rgb"}, unprivileged), &text);
            EXPECT_EQ(status, t.status) << text;
            EXPECT_EQ(text, t.says.empty() ? "" : target + ": " + t.says + "\n");
            EXPECT_EQ(kindOf(target), t.staysA);
            if (reader) {
                EXPECT_EQ(reader->finish(), reference_);
            }
            if (t.staysA == S_IFLNK && t.status == 0) {
                EXPECT_EQ(readFile(target), reference_);
            }
            EXPECT_TRUE(leftovers().empty()) << leftovers()[0];
            removeTarget(target);
        }
    }

    void removeTarget(const std::string &target) const {
        if (target.rfind(dir_.dir(), 0) != 0) return;  // the system's devices stay
        unlink(target.c_str());
        unlink(dir_.path("named.bmp").c_str());
    }

    // The tool's temporary files left in the folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto &entry : std::filesystem::directory_iterator(dir_.dir()))
            if (entry.path().filename().string().rfind(".vek-", 0) == 0) out.push_back(entry.path().string());
        return out;
    }

    TempDir dir_;
    std::string in_ = dir_.path("in.bmp");
    Bytes reference_;
};

}  // namespace

TEST_F(OutputTargets, DevicesPipesAndSocketsAreWrittenToAndStayWhatTheyWere) {
    const Target targets[] = {
        {"a character device that takes everything", [](const TempDir &d) { return deviceNode(d, "null", 3); }, 0, "",
         S_IFCHR},
        {"a full device", [](const TempDir &d) { return deviceNode(d, "full", 7); }, 1,
         "write failed: No space left on device", S_IFCHR},
        {"a pipe",
         [](const TempDir &d) {
             const std::string fifo = d.path("pipe");
             return mkfifo(fifo.c_str(), 0666) == 0 && chmod(fifo.c_str(), 0666) == 0 ? fifo : "";
         },
         0, "", S_IFIFO},
        {"a socket", [](const TempDir &d) { return makeSocket(d.path("socket")) ? d.path("socket") : ""; }, 1,
         "cannot open it for writing: No such device or address", S_IFSOCK},
    };
    for (const Target &t : targets) convertTo(t);

    // A picture of several files cannot go to one device.
    const std::string null = deviceNode(dir_, "null", 3);
    if (null.empty()) return;
    std::string text;
    EXPECT_EQ(runTool(launch({"convert", in_, null, "--type", "img24"}, true), &text), 1);
    EXPECT_EQ(text, null + ": Img 24-bit files are four files (a header and three planes); name an output file\n");
    EXPECT_EQ(kindOf(null), S_IFCHR);
}

TEST_F(OutputTargets, ALinkIsFollowedAndStaysALink) {
    const Target targets[] = {
        {"a link to a file",
         [](const TempDir &d) {
             writeFile(d.path("named.bmp"), {'o', 'l', 'd'});
             chmod(d.path("named.bmp").c_str(), 0666);
             return symlink("named.bmp", d.path("link.bmp").c_str()) == 0 ? d.path("link.bmp") : "";
         },
         0, "", S_IFLNK},
        {"a link to a file that does not exist yet",
         [](const TempDir &d) { return symlink("named.bmp", d.path("link.bmp").c_str()) == 0 ? d.path("link.bmp") : ""; },
         0, "", S_IFLNK},
    };
    for (const Target &t : targets) convertTo(t);

    // A link to the tool's own standard output, a pipe here: the picture goes down the pipe.
    const std::string link = dir_.path("stdout.bmp");
    ASSERT_EQ(symlink("/proc/self/fd/1", link.c_str()), 0);
    for (bool unprivileged : {false, true}) {
        std::string text;
        EXPECT_EQ(runTool(launch({"convert", in_, link, "--mode", "rgb"}, unprivileged), &text), 0);
        EXPECT_EQ(Bytes(text.begin(), text.end()), reference_);
        EXPECT_EQ(kindOf(link), S_IFLNK);
    }
}

TEST_F(OutputTargets, AFileTheCallerMayNotWriteIsRefusedUnlessForced) {
    const std::string target = dir_.path("locked.bmp");
    const Bytes old = {'o', 'l', 'd'};
    struct Run {
        const char *who;
        bool unprivileged, obeyPermissions, force;
        bool replaced;
    };
    // Root may write the file, as it may with any program; a user who may not is refused.
    const Run runs[] = {
        {"root", false, false, false, geteuid() == 0},
        {"root without the right to override permissions", false, true, false, false},
        {"unprivileged", true, false, false, false},
        {"unprivileged, forced", true, false, true, true},
    };
    for (const Run &r : runs) {
        SCOPED_TRACE(r.who);
        writeFile(target, old);
        chmod(target.c_str(), 0444);
        std::vector<std::string> args = {"convert", in_, target, "--mode", "rgb"};
        if (r.force) args.insert(args.begin(), "--force");
        ToolLaunch l = launch(args, r.unprivileged);
        l.obeyPermissions = r.obeyPermissions;
        std::string text;
        const int status = runTool(l, &text);
        if (status == kCannotDropCapabilities) {
            std::printf("skipped (cannot drop the capabilities here): %s\n", r.who);
            continue;
        }
        EXPECT_EQ(status, r.replaced ? 0 : 1) << text;
        EXPECT_EQ(readFile(target), r.replaced ? reference_ : old);
        EXPECT_EQ(permissionsOf(target), 0444u);  // a replaced file keeps its permissions
        if (!r.replaced) {
            EXPECT_EQ(text, target + ": the file is not writable (Permission denied); --force replaces it\n");
        }
        EXPECT_TRUE(leftovers().empty());
        unlink(target.c_str());
    }
}
