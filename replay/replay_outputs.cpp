#include "replay/replay_outputs.h"

#include <fcntl.h>
#include <limits.h>
#include <png.h>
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
#include "replay/replay_gif.h"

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

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_temporaries_and_end(int signal_number) {
    Temporary* const all = temporaries;
    for (sig_atomic_t i = 0; i < temporary_count; ++i) {
        if (all[i].live != 0) {
            ::unlink(all[i].name);
        }
    }
    // The handler was reset on entry: the signal now ends the process as it
    // would have, so that the caller sees which signal it was.
    ::raise(signal_number);
}

// Holds the ending signals off while a temporary comes or goes, so that the
// handler never misses a file that exists or removes one that has been
// renamed into place.
class SignalsHeld {
   public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal_number : ending_signals) {
            sigaddset(&set, signal_number);
        }
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

   private:
    sigset_t before_;
};

struct Output {
    std::string shown;   // as the command line names it
    std::string target;  // the regular file it takes the place of, symbolic links resolved
    std::string temporary;
    bool exists = false;
    struct stat status {};  // the target's, when it exists
    bool not_regular = false;
};

// The trace's output (when it goes to a file) first, then one per picture in
// the order of options.pngs.
std::vector<Output> outputs;
std::unique_ptr<Temporary[]> slots;
size_t first_picture = 0;
// Then one per animation, in the order of options.gifs, each with its stream
// while its pictures are being written.
size_t first_animation = 0;
std::vector<GifRequest> animation_requests;
std::unique_ptr<GifAnimation[]> animations;
std::vector<std::FILE*> animation_files;
std::FILE* trace = nullptr;
bool trace_to_file = false;
mode_t new_file_mode = 0644;
std::vector<uint8_t> rgb_rows;

std::string system_error(int number) { return std::strerror(number); }

// Resolves where `output` will be written, or says why it cannot be.
bool resolve(Output& output, std::string& error) {
    const std::string& path = output.shown;
    const std::string cannot = "cannot write " + in_quotes(path) + ": ";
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
    const std::string folder = output.target.substr(0, std::max<size_t>(slash, 1));
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = cannot + "folder " + in_quotes(folder) + ": " + system_error(errno);
        return false;
    }
    // ".NAME.XXXXXX" beside the target, the name cut to stay within NAME_MAX.
    const std::string name = output.target.substr(slash + 1, NAME_MAX - 8);
    output.temporary = output.target.substr(0, slash + 1) + "." + name + ".XXXXXX";
    return true;
}

bool same_file(const Output& a, const Output& b) {
    if (a.exists && b.exists) {
        return a.status.st_dev == b.status.st_dev && a.status.st_ino == b.status.st_ino;
    }
    return !a.exists && !b.exists && a.target == b.target;
}

void install_handlers() {
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : ending_signals) {
        sigaddset(&action.sa_mask, signal_number);
    }
    for (const int signal_number : ending_signals) {
        // A signal ignored from the start (nohup, a background job of a
        // script) stays ignored, as whoever started the run asked.
        struct sigaction before {};
        if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal_number, &action, nullptr);
    }
}

// Creates the temporary file of outputs[index], with the mode (and, where
// allowed, the owner) the target has, or a new file's mode.
std::FILE* create_temporary(size_t index, std::string& error) {
    Output& output = outputs[index];
    int fd = -1;
    {
        const SignalsHeld held;
        fd = ::mkostemp(output.temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            error = "cannot write " + in_quotes(output.shown) + ": " + system_error(errno);
            return nullptr;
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
        error = "cannot write " + in_quotes(output.shown) + ": " + system_error(errno);
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        error = "cannot write " + in_quotes(output.shown) + ": " + system_error(errno);
        ::close(fd);
    }
    return file;
}

// Everything written reaches the disk before the rename makes it the file.
bool finish_temporary(std::FILE* file, const Output& output, std::string& error) {
    const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    const int flush_error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!flushed || !closed) {
        error = "cannot write " + in_quotes(output.shown) + ": " +
                system_error(flushed ? errno : flush_error);
        return false;
    }
    return true;
}

}  // namespace

int prepare_outputs(const Options& options, bool stdout_open, std::string& error) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    new_file_mode = 0666 & ~mask;

    trace_to_file = options.has_trace && options.trace_path != "-";
    outputs.clear();
    if (trace_to_file) {
        outputs.push_back({options.trace_path, "", "", false, {}});
    }
    first_picture = outputs.size();
    for (const PngRequest& png : options.pngs) {
        outputs.push_back({png.path, "", "", false, {}});
    }
    first_animation = outputs.size();
    for (const GifRequest& gif : options.gifs) {
        outputs.push_back({gif.path, "", "", false, {}});
    }
    animation_requests = options.gifs;
    animations = std::make_unique<GifAnimation[]>(options.gifs.size());
    animation_files.assign(options.gifs.size(), nullptr);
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
    Output streams[2] = {{"-", "", "", true, {}}, {"", "", "", true, {}}};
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

    slots = std::make_unique<Temporary[]>(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
        slots[i] = {outputs[i].temporary.c_str(), 0};
    }
    temporaries = slots.get();
    temporary_count = static_cast<sig_atomic_t>(outputs.size());
    install_handlers();
    rgb_rows.resize(static_cast<size_t>(screen_width * screen_height * 3));

    trace = nullptr;
    if (to_stdout) {
        trace = stdout;
    } else if (trace_to_file) {
        trace = create_temporary(0, error);
        if (trace == nullptr) {
            discard_outputs();
            return exit_output_failed;
        }
    }
    if (trace != nullptr) {
        std::setvbuf(trace, nullptr, _IOFBF, 1 << 16);
    }
    return 0;
}

std::FILE* trace_stream() { return trace; }

// The page as 8-bit RGB: the programs' colours all have alpha 0xFF.
bool write_picture(size_t index, const uint32_t* pixels, std::string& error) {
    for (int32_t i = 0; i < screen_width * screen_height; ++i) {
        rgb_rows[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb_rows[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb_rows[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    const size_t slot = first_picture + index;
    std::FILE* file = create_temporary(slot, error);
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
        error = "cannot write " + in_quotes(outputs[slot].shown) + ": " + image.message;
        png_image_free(&image);
        std::fclose(file);
        return false;
    }
    return finish_temporary(file, outputs[slot], error);
}

bool write_animation_picture(size_t index, int32_t frame, const uint32_t* pixels,
                             std::string& error) {
    const GifRequest& request = animation_requests[index];
    const size_t slot = first_animation + index;
    GifAnimation& animation = animations[index];
    std::string reason;
    if (frame == request.first) {
        animation_files[index] = create_temporary(slot, error);
        if (animation_files[index] == nullptr) {
            return false;
        }
        if (!animation.begin(animation_files[index], screen_width, screen_height, request.delay(),
                             reason)) {
            error = "cannot write " + in_quotes(outputs[slot].shown) + ": " + reason;
            return false;
        }
    }
    if (!animation.add(pixels, reason) ||
        (frame == request.last_picture() && !animation.finish(reason))) {
        error = "cannot write " + in_quotes(outputs[slot].shown) + ": " + reason;
        return false;
    }
    if (frame == request.last_picture()) {
        std::FILE* const file = animation_files[index];
        animation_files[index] = nullptr;
        return finish_temporary(file, outputs[slot], error);
    }
    return true;
}

bool commit_outputs(std::string& error) {
    if (trace == stdout) {
        trace = nullptr;
        if (std::fflush(stdout) != 0) {
            error = "cannot write the trace to standard output: " + system_error(errno);
            return false;
        }
    } else if (trace != nullptr) {
        std::FILE* const file = trace;
        trace = nullptr;
        if (!finish_temporary(file, outputs[0], error)) {
            return false;
        }
    }
    const SignalsHeld held;
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (::rename(outputs[i].temporary.c_str(), outputs[i].target.c_str()) != 0) {
            error = "cannot write " + in_quotes(outputs[i].shown) + ": " + system_error(errno);
            return false;
        }
        slots[i].live = 0;
    }
    return true;
}

void discard_outputs() {
    if (!slots) {
        return;
    }
    if (trace != nullptr && trace != stdout) {
        std::fclose(trace);
    }
    trace = nullptr;
    for (size_t i = 0; i < animation_files.size(); ++i) {
        animations[i].abandon();
        if (animation_files[i] != nullptr) {
            std::fclose(animation_files[i]);
            animation_files[i] = nullptr;
        }
    }
    const SignalsHeld held;
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (slots[i].live != 0) {
            ::unlink(outputs[i].temporary.c_str());
            slots[i].live = 0;
        }
    }
}

}  // namespace replay
