#include "replay/replay_outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <png.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "display/display.h"
#include "platform/posix/signals.h"

namespace replay {

namespace {

// What the signal handler reads: the temporaries' names, fixed before the
// handler is installed, and whether each one exists yet (or still).
struct Temporary {
    const char* name;
    volatile sig_atomic_t live;
};
Temporary* volatile temporaries = nullptr;
volatile sig_atomic_t temporary_count = 0;

// The actions the handler replaced, for the signal to end the process by.
struct sigaction earlier_actions[NSIG];

// A write that goes past a file-size limit, or into a pipe nobody reads,
// is a write error to report like any other.
constexpr int signals_taken_as_errors[] = {SIGPIPE, SIGXFSZ};

bool taken_as_error(int signal_number) {
    return std::find(std::begin(signals_taken_as_errors), std::end(signals_taken_as_errors),
                     signal_number) != std::end(signals_taken_as_errors);
}

extern "C" void remove_temporaries_and_end(int signal_number, siginfo_t* info, void*) {
    Temporary* const all = temporaries;
    for (sig_atomic_t i = 0; i < temporary_count; ++i) {
        if (all[i].live != 0) {
            ::unlink(all[i].name);
            all[i].live = 0;
        }
    }
    // The signal goes on as it would have without this handler: the caller
    // sees which signal it was, and a sanitizer's own handler still reports
    // a fault. A fault happens again when the handler returns; any other
    // signal, raised, waits until then.
    ::sigaction(signal_number, &earlier_actions[signal_number], nullptr);
    if (!posix::raised_by_a_fault(signal_number, info)) {
        ::raise(signal_number);
    }
}

// The signals the handler is for, but the faults: those cannot wait.
class HeldSignals {
   public:
    HeldSignals() {
        for (const int s : posix::ending_signals()) {
            const bool fault = s == SIGSEGV || s == SIGBUS || s == SIGILL || s == SIGFPE ||
                               s == SIGTRAP || s == SIGABRT;
            if (!fault && !taken_as_error(s)) {
                held_[count_++] = s;
            }
        }
    }
    std::span<const int> signals() const { return {held_, count_}; }

   private:
    int held_[NSIG] = {};
    size_t count_ = 0;
};

// Holds the ending signals off while a temporary comes or goes, and while
// the outputs are put in place, so that the handler never misses a file
// that exists, removes one that has taken its target's place, or ends the
// process with some targets replaced and some not.
class SignalsHeld {
   public:
    SignalsHeld() {
        static const HeldSignals held;
        const sigset_t set = posix::signal_set(held.signals());
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

   private:
    sigset_t before_;
};

// How an existing target was kept while the outputs are put in place.
enum class Kept { not_there, linked, moved };

struct Output {
    std::string shown = {};   // as the command line names it
    std::string target = {};  // the regular file it takes the place of, symbolic links resolved
    std::string folder = {};  // the target's
    // ".NAME.": what every temporary of this target begins with, NAME cut
    // so that the whole name stays within NAME_MAX.
    std::string prefix = {};
    std::string temporary = {};
    std::string backup = {};  // the earlier file's second name while the outputs are put in place
    bool exists = false;
    struct stat status {};  // the target's, when it exists
    bool not_regular = false;
    Kept kept = Kept::not_there;
    bool placed = false;
};

// The trace's output (when it goes to a file) first, then one per picture in
// the order of options.pngs, then one per animation in the order of
// options.gifs.
std::vector<Output> outputs;
std::unique_ptr<Temporary[]> slots;
size_t first_picture = 0;
size_t first_animation = 0;
mode_t new_file_mode = 0644;
std::vector<uint8_t> rgb_rows;

// The trace goes out through a buffer of its own rather than stdio, which
// cannot wait on a non-blocking descriptor that is full.
class TraceWriter {
   public:
    void start(int fd) {
        fd_ = fd;
        used_ = 0;
        buffer_.resize(1 << 16);
    }
    bool active() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void stop() { fd_ = -1; }

    bool write(std::string_view text) {
        if (used_ + text.size() > buffer_.size() && !flush()) {
            return false;
        }
        if (text.size() > buffer_.size()) {
            return write_all(text.data(), text.size());
        }
        std::memcpy(buffer_.data() + used_, text.data(), text.size());
        used_ += text.size();
        return true;
    }

    bool flush() {
        const size_t size = used_;
        used_ = 0;
        return write_all(buffer_.data(), size);
    }

   private:
    bool write_all(const char* data, size_t size) const {
        while (size > 0) {
            const ssize_t wrote = ::write(fd_, data, size);
            if (wrote >= 0) {
                data += wrote;
                size -= static_cast<size_t>(wrote);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{fd_, POLLOUT, 0};
                if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
                    return false;
                }
            } else if (errno != EINTR) {
                return false;
            }
        }
        return true;
    }

    int fd_ = -1;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

TraceWriter trace;
bool trace_to_file = false;

std::string system_error(int number) { return std::strerror(number); }

std::string cannot_write(const Output& output) {
    return "cannot write " + in_quotes(output.shown) + ": ";
}

// The file's attribute flags (chattr), or 0 where it cannot tell.
long attribute_flags(const std::string& path, int open_flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | open_flags);
    if (fd < 0) {
        return 0;
    }
    long flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        flags = 0;
    }
    ::close(fd);
    return flags;
}

// Says why the end of the run could not put a file in output.target's place
// by renaming, if anything does; as far as this process can tell before it.
bool replaceable(const Output& output, std::string& error) {
    const std::string cannot = cannot_write(output);
    const std::string folder = in_quotes(output.folder);
    if (::faccessat(AT_FDCWD, output.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        error = cannot + "folder " + folder + ": " + system_error(errno);
        return false;
    }
    const long folder_flags = attribute_flags(output.folder, O_DIRECTORY);
    if ((folder_flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
        error = cannot + "folder " + folder + " is " +
                ((folder_flags & FS_IMMUTABLE_FL) != 0 ? "immutable" : "append-only") +
                ": no file in it can be replaced";
        return false;
    }
    if (!output.exists) {
        return true;
    }
    const long flags = attribute_flags(output.target, O_NOFOLLOW);
    if ((flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
        error = cannot + "the file is " +
                ((flags & FS_IMMUTABLE_FL) != 0 ? "immutable" : "append-only") +
                " and cannot be replaced";
        return false;
    }
    struct stat folder_status {};
    const uid_t user = ::geteuid();
    if (::stat(output.folder.c_str(), &folder_status) == 0 &&
        (folder_status.st_mode & S_ISVTX) != 0 && user != 0 && output.status.st_uid != user &&
        folder_status.st_uid != user) {
        error = cannot + "it belongs to another user, in folder " + folder +
                " where the sticky bit lets only its owner replace it";
        return false;
    }
    // As the shell's `>` would: a file this user may not write to is not
    // one to replace without a word.
    if (::faccessat(AT_FDCWD, output.target.c_str(), W_OK, AT_EACCESS) != 0) {
        error = cannot + (errno == EACCES ? "the file is write-protected" : system_error(errno));
        return false;
    }
    return true;
}

// Resolves where `output` will be written, or says why it cannot be.
bool resolve(Output& output, std::string& error) {
    const std::string& path = output.shown;
    const std::string cannot = cannot_write(output);
    if (::stat(path.c_str(), &output.status) == 0) {
        if (!S_ISREG(output.status.st_mode)) {
            output.not_regular = true;
            error = cannot + "not a regular file (replay writes only regular files)";
            return false;
        }
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) {
            error = cannot + system_error(errno);
            return false;
        }
        output.exists = true;
        output.target = resolved;
    } else if (errno == ENOENT) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0) {
            error = cannot + "a symbolic link to a file that does not exist";
            return false;
        }
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") {
            error = cannot + "names a folder, not a file";
            return false;
        }
        char resolved[PATH_MAX];
        if (::realpath(folder.c_str(), resolved) == nullptr) {
            error = cannot + "folder " + in_quotes(folder) + ": " + system_error(errno);
            return false;
        }
        output.target =
            std::string(resolved) + (std::string_view(resolved) == "/" ? "" : "/") + name;
    } else {
        error = cannot + system_error(errno);
        return false;
    }
    const size_t slash = output.target.rfind('/');
    output.folder = output.target.substr(0, std::max<size_t>(slash, 1));
    // ".NAME.PID.XXXXXX" beside the target: the process id tells a later run
    // whether the process that made it is gone.
    constexpr size_t room = 1 + 1 + 10 + 1 + 6;
    output.prefix = "." + output.target.substr(slash + 1, NAME_MAX - room) + ".";
    output.temporary =
        output.target.substr(0, slash + 1) + output.prefix + std::to_string(::getpid()) + ".XXXXXX";
    return replaceable(output, error);
}

bool same_file(const Output& a, const Output& b) {
    if (a.exists && b.exists) {
        return a.status.st_dev == b.status.st_dev && a.status.st_ino == b.status.st_ino;
    }
    return !a.exists && !b.exists && a.target == b.target;
}

// The process id in `name` when it is a temporary of `prefix`'s target
// (".NAME.PID.XXXXXX"), or 0.
pid_t temporary_owner(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) {
        return 0;
    }
    name.remove_prefix(prefix.size());
    const size_t dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 10 || name.size() != dot + 7) {
        return 0;
    }
    long long pid = 0;
    for (const char c : name.substr(0, dot)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        pid = pid * 10 + (c - '0');
    }
    for (const char c : name.substr(dot + 1)) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return 0;
        }
    }
    return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// A run killed outright (SIGKILL, a power cut) leaves its temporaries; the
// next run for the same target removes those whose process is gone. One
// that bears this process's own id is a dead one's too: this run has made
// none yet.
void remove_stale_temporaries(const Output& output) {
    DIR* folder = ::opendir(output.folder.c_str());
    if (folder == nullptr) {
        return;
    }
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(folder)) {
        const pid_t owner = temporary_owner(entry->d_name, output.prefix);
        if (owner == 0 || (owner != ::getpid() && !(::kill(owner, 0) != 0 && errno == ESRCH))) {
            continue;
        }
        struct stat status {};
        // Root's temporaries are given the target's owner.
        if (::fstatat(::dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && (status.st_uid == user || user == 0)) {
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

void install_handlers() {
    posix::ignore_signals(signals_taken_as_errors);
    std::vector<int> handled;
    for (const int s : posix::ending_signals()) {
        if (!taken_as_error(s)) {
            handled.push_back(s);
        }
    }
    struct sigaction action {};
    action.sa_sigaction = remove_temporaries_and_end;
    action.sa_flags = SA_SIGINFO;
    posix::handle_signals(handled, action, earlier_actions);
}

// Creates the temporary file of outputs[index], with the mode (and, where
// allowed, the owner) the target has, or a new file's mode.
int create_temporary(size_t index, std::string& error) {
    Output& output = outputs[index];
    int fd = -1;
    {
        const SignalsHeld held;
        fd = ::mkostemp(output.temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            error = cannot_write(output) + system_error(errno);
            return -1;
        }
        slots[index].live = 1;
    }
    if (output.exists &&
        (output.status.st_uid != ::geteuid() || output.status.st_gid != ::getegid())) {
        // Only root may give a file away; anyone else's replacement is
        // theirs, as with any editor that saves by renaming.
        [[maybe_unused]] const int given = ::fchown(fd, output.status.st_uid, output.status.st_gid);
    }
    // After the owner: a change of owner clears set-id bits, and none are
    // carried over in any case.
    const mode_t mode = output.exists ? output.status.st_mode & 0777 : new_file_mode;
    if (::fchmod(fd, mode) != 0) {
        error = cannot_write(output) + system_error(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything written reaches the disk before the rename makes it the file.
bool finish_descriptor(int fd, const Output& output, std::string& error) {
    const bool synced = ::fsync(fd) == 0;
    const int sync_error = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        error = cannot_write(output) + system_error(synced ? errno : sync_error);
        return false;
    }
    return true;
}

// A second name for the earlier file while the outputs are put in place,
// beside it and named as its temporaries are. A hard link keeps the target
// in place throughout; where the file system has none, the file is moved.
bool keep_aside(Output& output, std::string& error) {
    struct stat now {};
    if (::lstat(output.target.c_str(), &now) != 0) {
        if (errno == ENOENT) {
            output.kept = Kept::not_there;
            return true;
        }
        error = cannot_write(output) + system_error(errno);
        return false;
    }
    if (!S_ISREG(now.st_mode)) {
        error = cannot_write(output) + "it is no longer a regular file";
        return false;
    }
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned state = static_cast<unsigned>(::getpid()) * 2654435761u ^
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(&output));
    for (int attempt = 0; attempt < 100; ++attempt) {
        output.backup = output.temporary.substr(0, output.temporary.size() - 6);
        for (int i = 0; i < 6; ++i) {
            state = state * 1664525u + 1013904223u;
            output.backup += letters[(state >> 16) % (sizeof letters - 1)];
        }
        if (::link(output.target.c_str(), output.backup.c_str()) == 0) {
            output.kept = Kept::linked;
            return true;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (::rename(output.target.c_str(), output.backup.c_str()) == 0) {
            output.kept = Kept::moved;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    error = cannot_write(output) + system_error(errno);
    return false;
}

// One target as it was before the outputs were put in place; false when
// it cannot be.
bool put_back(const Output& output) {
    if (output.kept == Kept::linked && !output.placed) {
        // The target itself was never touched: only its second name goes.
        return ::unlink(output.backup.c_str()) == 0 || errno == ENOENT;
    }
    if (output.kept != Kept::not_there) {
        // The earlier file takes its name back, over this run's if that
        // had taken it.
        return ::rename(output.backup.c_str(), output.target.c_str()) == 0;
    }
    // A file that was not there before is not there after.
    return !output.placed || ::unlink(output.target.c_str()) == 0;
}

// After a failure part way through putting the outputs in place: every
// target as it was. Says in `error` what could not be put back.
void put_back_all(std::string& error) {
    for (Output& output : outputs) {
        if (!put_back(output)) {
            error += output.kept == Kept::linked && !output.placed
                         ? "; " + in_quotes(output.backup) + " is a second name of " +
                               in_quotes(output.shown)
                     : output.kept != Kept::not_there
                         ? "; the earlier " + in_quotes(output.shown) + " is now " +
                               in_quotes(output.backup)
                         : "; " + in_quotes(output.shown) + " is this run's";
        }
        output.kept = Kept::not_there;
        output.placed = false;
    }
}

}  // namespace

int prepare_outputs(const Options& options, bool stdout_open, std::string& error) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    new_file_mode = 0666 & ~mask;

    trace_to_file = options.has_trace && options.trace_path != "-";
    outputs.clear();
    if (trace_to_file) {
        outputs.push_back({.shown = options.trace_path});
    }
    first_picture = outputs.size();
    for (const PngRequest& png : options.pngs) {
        outputs.push_back({.shown = png.path});
    }
    first_animation = outputs.size();
    for (const GifRequest& gif : options.gifs) {
        outputs.push_back({.shown = gif.path});
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (!resolve(outputs[i], error)) {
            if (trace_to_file && i == 0 && outputs[0].not_regular) {
                error += "; for a device or a pipe, use --trace - and redirect standard output";
            }
            return exit_output_failed;
        }
    }

    // Standard output and standard error count as the files they are open
    // on: renaming over one of those would leave the stream on a file that
    // no longer has a name. Standard output is an output of its own with
    // --trace -.
    const bool to_stdout = options.has_trace && !trace_to_file;
    if (to_stdout && !stdout_open) {
        error = "cannot write the trace: standard output is closed";
        return exit_output_failed;
    }
    Output streams[2] = {{.shown = "-", .exists = true}, {.exists = true}};
    const char* const stream_names[2] = {"standard output", "standard error"};
    for (int i = 0; i < 2; ++i) {
        streams[i].exists = ::fstat(STDOUT_FILENO + i, &streams[i].status) == 0;
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (same_file(outputs[j], outputs[i])) {
                error = in_quotes(outputs[j].shown) + " and " + in_quotes(outputs[i].shown) +
                        " name one file: each output needs a file of its own";
                return exit_bad_command_line;
            }
        }
        for (int k = 0; k < 2; ++k) {
            if (streams[k].exists && same_file(streams[k], outputs[i])) {
                error = in_quotes(outputs[i].shown) + " is the file " + stream_names[k] +
                        " is open on: each output needs a file of its own" +
                        (k == 0 ? " (--trace - streams the trace to standard output)" : "");
                return exit_bad_command_line;
            }
        }
    }
    for (const Output& output : outputs) {
        remove_stale_temporaries(output);
    }

    slots = std::make_unique<Temporary[]>(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
        slots[i] = {outputs[i].temporary.c_str(), 0};
    }
    temporaries = slots.get();
    temporary_count = static_cast<sig_atomic_t>(outputs.size());
    install_handlers();
    rgb_rows.resize(static_cast<size_t>(screen_width * screen_height * 3));

    trace.stop();
    if (to_stdout) {
        trace.start(STDOUT_FILENO);
    } else if (trace_to_file) {
        const int fd = create_temporary(0, error);
        if (fd < 0) {
            discard_outputs();
            return exit_output_failed;
        }
        trace.start(fd);
    }
    return 0;
}

bool tracing() { return trace.active(); }

bool write_trace(std::string_view text) { return trace.write(text); }

size_t picture_output(size_t png_index) { return first_picture + png_index; }

size_t animation_output(size_t gif_index) { return first_animation + gif_index; }

std::FILE* open_output(size_t output, std::string& error) {
    const int fd = create_temporary(output, error);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        error = cannot_write(outputs[output]) + system_error(errno);
        ::close(fd);
    }
    return file;
}

bool close_output(size_t output, std::FILE* file, std::string& error) {
    if (std::fflush(file) != 0) {
        error = cannot_write(outputs[output]) + system_error(errno);
        std::fclose(file);
        return false;
    }
    const int fd = ::dup(::fileno(file));
    std::fclose(file);
    if (fd < 0) {
        error = cannot_write(outputs[output]) + system_error(errno);
        return false;
    }
    return finish_descriptor(fd, outputs[output], error);
}

// The page as 8-bit RGB: the programs' colours all have alpha 0xFF.
bool write_picture(size_t index, const uint32_t* pixels, std::string& error) {
    for (int32_t i = 0; i < screen_width * screen_height; ++i) {
        rgb_rows[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb_rows[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb_rows[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    const size_t output = picture_output(index);
    std::FILE* file = open_output(output, error);
    if (file == nullptr) {
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = screen_width;
    image.height = screen_height;
    image.format = PNG_FORMAT_RGB;
    // To a stream of our own: libpng's own file writer removes the file it
    // was given when a write fails.
    if (png_image_write_to_stdio(&image, file, 0, rgb_rows.data(), 0, nullptr) == 0) {
        error = cannot_write(outputs[output]) + image.message;
        png_image_free(&image);
        std::fclose(file);
        return false;
    }
    return close_output(output, file, error);
}

bool commit_outputs(std::string& error) {
    if (trace.active()) {
        const bool flushed = trace.flush();
        const int fd = trace.fd();
        trace.stop();
        if (!trace_to_file) {
            if (!flushed) {
                error = "cannot write the trace to standard output: " + system_error(errno);
                return false;
            }
        } else if (!flushed) {
            error = cannot_write(outputs[0]) + system_error(errno);
            ::close(fd);
            return false;
        } else if (!finish_descriptor(fd, outputs[0], error)) {
            return false;
        }
    }
    const SignalsHeld held;
    for (Output& output : outputs) {
        if (!keep_aside(output, error)) {
            put_back_all(error);
            return false;
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        Output& output = outputs[i];
        if (::rename(output.temporary.c_str(), output.target.c_str()) != 0) {
            error = cannot_write(output) + system_error(errno) + "; no file was replaced";
            put_back_all(error);
            return false;
        }
        output.placed = true;
        slots[i].live = 0;
    }
    for (Output& output : outputs) {
        if (output.kept != Kept::not_there) {
            ::unlink(output.backup.c_str());
        }
        output.kept = Kept::not_there;
    }
    return true;
}

void discard_outputs() {
    if (!slots) {
        return;
    }
    if (trace.active() && trace_to_file) {
        ::close(trace.fd());
    }
    trace.stop();
    const SignalsHeld held;
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (slots[i].live != 0) {
            ::unlink(outputs[i].temporary.c_str());
            slots[i].live = 0;
        }
    }
}

}  // namespace replay
