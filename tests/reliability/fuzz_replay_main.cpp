// Replays inputs through the fuzz target's checks without the fuzzing engine,
// so that every build (not only the clang one with libFuzzer) runs the seed
// corpus and every crash ever found. Arguments: files or directories of them.
// A failed check aborts with the input's name on stderr.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

void replay(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "fuzz_replay: cannot read %s\n", file.c_str());
        std::exit(1);
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(stream),
                                  std::istreambuf_iterator<char>()};
    // Exactly as long as the input, so that a read past its end leaves the
    // allocation and the address sanitizer reports it.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    std::fprintf(stderr, "fuzz_replay: %s (%zu bytes)\n", file.c_str(), input.size());
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        if (fs::is_directory(path)) {
            for (const auto& entry : fs::directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        } else {
            files.push_back(path);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "fuzz_replay: no inputs given\n");
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        replay(file);
    }
    std::printf("fuzz_replay: %zu inputs replayed, every check held\n", files.size());
    return 0;
}
