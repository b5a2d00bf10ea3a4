// Times the sweeps of whole erase runs of the real core over real disks or
// image files, without a terminal: a small machine of its own plays keyboard
// and screen (it keeps no record of the calls, so it runs on disks of any
// size), the Linux disks do the I/O.
//
//   kehrwerk_erase_bench [--block-loop] [--parallel] [--inflight FILE] PASSES VERIFICATIONS DISK...
//   kehrwerk_erase_bench --memory [--block-loop] MIB
//
// Every DISK (as the program takes them) is selected; the first pass is the
// only one written without verification. Each sweep is timed on its own, from
// the moment it shows its operation to the moment the next one does, so a
// write sweep's clock holds the flush it ends with. One
// line per sweep gives its bytes, wall seconds, MiB/s (2^20 bytes a second)
// and the CPU seconds of this process; a last line the run's wall seconds
// from the start of its first sweep to the end of its last.
//
// --inflight samples FILE, a block device's /sys/block/NAME/inflight, every
// 50 microseconds during the write sweeps, and gives each write sweep's idle
// share: the part of the samples that found no request in flight. The
// sampling thread's own CPU time is left out of the sweeps' CPU seconds.
//
// --memory sweeps an in-memory disk of MIB MiB (a write, a second write, a
// verification) and gives the CPU seconds per GiB of each sweep next to
// those of plain memset and memcmp over the same bytes.
//
// --block-loop moves every block by itself through the BIOS call, as a
// machine without the batched transfer does. --parallel sweeps the disks of
// each phase at once, as the program's --parallel does; a "sweep" line then
// ends wherever row 3 changes, as each disk's sweep ends.

#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench_clocks.h"
#include "bench_disks.h"
#include "flow/main_flow.h"
#include "flow/program.h"
#include "inflight_sampler.h"
#include "platform/linux/huge_page_memory.h"
#include "platform/pc/emulated_pc.h"

namespace {

constexpr int16_t operationRow = 3;
constexpr int16_t operationColumn = 23;
constexpr int16_t protocolRow = 8;
constexpr int16_t startQuestionRow = 7;

struct SweepTiming {
    bool write = false;
    double bytes = 0;
    double seconds = 0;
    double cpu = 0;
    double start = 0;  // wall seconds
    double idle = -1;  // the idle share, where sampled
};

// The machine of the benchmark: keys from a script, a silent speaker, the
// host's clock, no report file. Each sweep starts by writing its operation
// on row 3 from column 23, and the end of the run writes the outcome there:
// these writes are where the clocks of the sweeps start and stop.
class BenchMachine final : public EmulatedPc {
  public:
    // With its memory where the program's own machine has it.
    BenchMachine() : EmulatedPc(std::make_unique<HugePageMemory>(ConventionalMemory::bytes)) {
        diskService().compareOnWorkers(processorsAvailable());
    }

    void watch(const Program& program) { program_ = &program; }
    void sampleWith(InflightSampler* sampler) { sampler_ = sampler; }
    const std::vector<SweepTiming>& sweeps() const { return sweeps_; }

    void pushKeys(const std::string& characters) {
        for (char c : characters) {
            KeyText key;
            key.append(c);
            keys_.push_back(key);
        }
    }
    void pushExtendedKey(char scanCode) {
        KeyText key;
        key.append('\0').append(scanCode);
        keys_.push_back(key);
    }
    void pushSetting(int from, int to) {
        for (int value = from; value < to; ++value) {
            pushKeys("+");
        }
        for (int value = from; value > to; --value) {
            pushKeys("-");
        }
    }
    void printScreen() const {
        for (int16_t row = 1; row <= screenRows; ++row) {
            std::fprintf(stderr, "%s\n", rowText(row).c_str());
        }
    }

    void putCell(int16_t row, int16_t column, uint8_t character, uint8_t attribute) override {
        if (row == operationRow && column == operationColumn && program_ != nullptr) {
            sweepBoundary(character);
        }
        EmulatedPc::putCell(row, column, character, attribute);
    }

    // The bench erases only the images it made for itself.
    DiskVeto eraseVeto(uint8_t /*driveNumber*/) override { return DiskVeto::none; }

    void showScreen(ScreenShow) override {}
    // The start question wants a key typed after it opened.
    void discardTypedKeys() override { keys_.clear(); }
    KeyText pollKey() override {
        // The questions are answered only once they stand on the screen;
        // the start question's Ja is taken once it comes late enough. None
        // stands there during a sweep, whose CPU time is the program's.
        if (keys_.empty() && !inSweep_ &&
            rowText(protocolRow).find("Protokolldatei") != std::string::npos) {
            pushKeys("n");
        }
        if (keys_.empty() && !inSweep_ &&
            rowText(startQuestionRow).find("Sind Sie sicher?") != std::string::npos) {
            pushKeys("j");
        }
        if (keys_.empty()) {
            // A prompt waits for a key the script does not have.
            if (++emptyPolls_ > stallPolls) {
                printScreen();
                std::exit(1);
            }
            return KeyText();
        }
        emptyPolls_ = 0;
        KeyText key = keys_.front();
        keys_.pop_front();
        return key;
    }
    void playTone(int16_t, float) override {}
    TimeOfDay readTimeOfDay() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return {static_cast<int16_t>(local.tm_hour), static_cast<int16_t>(local.tm_min),
                static_cast<int16_t>(local.tm_sec), 0};
    }
    CalendarDate readDate() override { return {1, 1, 2027}; }
    // As the program's own machine keeps it: the local time at the start,
    // moved on by the monotonic clock.
    float readClockSeconds() override {
        return static_cast<float>(clockAtStart_ + wallSeconds() - wallAtStart_);
    }
    ReportFile* open(const char*, int16_t& error) override {
        error = file_error::accessError;
        return nullptr;
    }
    void printMessage(const char* message) override { std::fprintf(stderr, "%s\n", message); }
    void printLine(const char*, uint16_t) override {}

    std::string rowText(int16_t row) const {
        std::string text;
        for (int16_t column = 1; column <= screenColumns; ++column) {
            text += static_cast<char>(screen().cell(row, column).character);
        }
        return text;
    }

  private:
    // A sweep's operation starts with "Schreiben" or "Prüfen"; anything else
    // written there (the outcome, a cleared screen) ends the last sweep.
    void sweepBoundary(uint8_t character) {
        if (inSweep_) {
            SweepTiming& sweep = sweeps_.back();
            sweep.seconds += wallSeconds();
            sweep.cpu += cpuSeconds() - samplerCpu();
            sweep.bytes = program_->progress.bytesBase - bytesAtStart_;
            if (sweep.write && sampler_ != nullptr) {
                sweep.idle = sampler_->finish();
            }
        }
        inSweep_ = character == 'S' || character == 'P';
        if (inSweep_) {
            const double now = wallSeconds();
            sweeps_.push_back({character == 'S', 0, -now, samplerCpu() - cpuSeconds(), now});
            bytesAtStart_ = program_->progress.bytesBase;
            if (character == 'S' && sampler_ != nullptr) {
                sampler_->start();
            }
        }
    }

    std::deque<KeyText> keys_;
    const double wallAtStart_ = wallSeconds();
    const double clockAtStart_ = [this] {
        const TimeOfDay time = readTimeOfDay();
        return static_cast<double>((time.hours * 60 + time.minutes) * 60 + time.seconds);
    }();
    static constexpr int64_t stallPolls = 1000000;
    int64_t emptyPolls_ = 0;
    double samplerCpu() const { return sampler_ != nullptr ? sampler_->cpuSeconds() : 0; }

    const Program* program_ = nullptr;
    InflightSampler* sampler_ = nullptr;
    bool inSweep_ = false;
    double bytesAtStart_ = 0;
    std::vector<SweepTiming> sweeps_;
};

// A disk held in host memory, for the CPU cost of the sweeps themselves.
class MemoryDisk final : public DiskBackend {
  public:
    explicit MemoryDisk(int64_t sectors)
        : sectors_(sectors), bytes_(static_cast<std::size_t>(sectors) * sectorBytes) {
        data_.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, bytes_)));
        std::memset(data_.get(), 0, bytes_);
    }
    int64_t sectorCount() const override { return sectors_; }
    uint16_t bytesPerSector() const override { return sectorBytes; }
    BiosMode biosMode() const override { return BiosMode::extended; }
    DiskIdentity identity() const override { return {"MEMORY", "0", "1"}; }
    uint8_t reset() override { return bios_status::ok; }
    // Written runs land as a disk's DMA puts them, past the caches, so that
    // the sweep's CPU holds the program's work and one store of each byte
    // (what memset costs), not a cached copy's reading of every target line
    // first. Reads go through the caches, as the data is compared at once;
    // those without a target land in an area of the disk's own.
    uint8_t writeBlockRun(const DiskRun& run, const uint8_t* const* sources) override {
        const std::size_t bytes = std::size_t{run.blockSectors} * sectorBytes;
        for (int16_t i = 0; i < run.blockCount; ++i) {
            streamCopy(at(run.firstSector) + bytes * static_cast<std::size_t>(i), sources[i],
                       bytes);
        }
        return bios_status::ok;
    }
    uint8_t readBlockRun(const DiskRun& run, uint8_t* target, uint8_t*& data) override {
        const std::size_t bytes = static_cast<std::size_t>(run.sectors()) * sectorBytes;
        if (target == nullptr) {
            if (area_.size() < bytes) {
                area_.resize(bytes);
            }
            target = area_.data();
        }
        std::memcpy(target, at(run.firstSector), bytes);
        data = target;
        return bios_status::ok;
    }

    uint8_t* data() { return data_.get(); }
    std::size_t bytes() const { return bytes_; }

  private:
    static void streamCopy(uint8_t* target, const uint8_t* source, std::size_t bytes) {
#if defined(__SSE2__)
        // Blocks are whole multiples of 16 bytes, and a sector's place in
        // the disk's memory is aligned to 16; the source may lie anywhere.
        auto* to = reinterpret_cast<__m128i*>(target);
        const auto* from = reinterpret_cast<const __m128i*>(source);
        for (std::size_t i = 0; i < bytes / sizeof(__m128i); ++i) {
            _mm_stream_si128(to + i, _mm_loadu_si128(from + i));
        }
        _mm_sfence();
#else
        std::memcpy(target, source, bytes);
#endif
    }
    struct FreeAligned {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    static constexpr uint16_t sectorBytes = 512;
    uint8_t* at(int64_t sector) {
        return data_.get() + static_cast<std::size_t>(sector) * sectorBytes;
    }

    int64_t sectors_;
    std::size_t bytes_;
    std::unique_ptr<uint8_t, FreeAligned> data_;
    std::vector<uint8_t> area_;
};

// Menu: passes and verifications from the defaults 4 and 1, then every disk
// toggled, then Start (confirmed once the question shows).
void scriptMenu(BenchMachine& machine, int passes, int verifications, std::size_t disks) {
    machine.pushSetting(4, passes);
    machine.pushExtendedKey(0x50);
    machine.pushExtendedKey(0x50);
    machine.pushSetting(1, verifications);
    machine.pushExtendedKey(0x50);
    for (std::size_t d = 0; d < disks; ++d) {
        machine.pushExtendedKey(0x50);
        machine.pushKeys(" ");
    }
    machine.pushExtendedKey(0x47);
    for (int i = 0; i < 3; ++i) {
        machine.pushExtendedKey(0x50);
    }
    machine.pushKeys("\r");
}

// Runs the program; false when the run did not complete or found errors.
bool runErase(BenchMachine& machine, int passes, int verifications, std::size_t disks,
              bool parallel = false) {
    scriptMenu(machine, passes, verifications, disks);
    Program program(machine);
    machine.watch(program);
    ProgramPlan plan;
    if (parallel) {
        sweepDisksTogether(plan);
    }
    const ProgramOutcome outcome = runProgram(program, plan);
    int64_t errors = 0;
    for (int16_t d = 0; d < program.diskTable.diskCount; ++d) {
        errors += program.diskTable.records[d].errorCount;
    }
    if (!outcome.erased || outcome.aborted || errors != 0) {
        std::fprintf(stderr, "the run %s with %lld errors\n",
                     outcome.aborted ? "was aborted" : "ended", static_cast<long long>(errors));
        return false;
    }
    return true;
}

void printSweeps(const std::vector<SweepTiming>& sweeps) {
    for (const SweepTiming& sweep : sweeps) {
        std::printf("%-6s sweep: %10.1f MiB in %8.3f s = %8.1f MiB/s, cpu %7.3f s",
                    sweep.write ? "write" : "verify", sweep.bytes / mebibyte, sweep.seconds,
                    sweep.bytes / mebibyte / sweep.seconds, sweep.cpu);
        if (sweep.idle >= 0) {
            std::printf(", idle %5.3f", sweep.idle);
        }
        std::printf("\n");
    }
    if (!sweeps.empty()) {
        const SweepTiming& last = sweeps.back();
        std::printf("run: %8.3f s\n", last.start + last.seconds - sweeps.front().start);
    }
}

// CPU seconds per GiB of plain memset and memcmp over `bytes` bytes.
void printMemoryFloor(uint8_t* data, std::size_t bytes) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes]);
    std::memset(copy.get(), 0, bytes);
    std::memset(data, 0, bytes);
    double start = cpuSeconds();
    std::memset(data, 0xFF, bytes);
    const double memsetCpu = cpuSeconds() - start;
    std::memset(copy.get(), 0xFF, bytes);
    start = cpuSeconds();
    const int order = std::memcmp(data, copy.get(), bytes);
    const double memcmpCpu = cpuSeconds() - start;
    std::printf("memset: cpu %7.3f s/GiB\n", memsetCpu / (static_cast<double>(bytes) / gibibyte));
    std::printf("memcmp: cpu %7.3f s/GiB%s\n", memcmpCpu / (static_cast<double>(bytes) / gibibyte),
                order == 0 ? "" : " (differs)");
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--block-loop] [--parallel] [--inflight FILE] PASSES VERIFICATIONS "
                 "DISK...\n"
                 "       %s --memory [--block-loop] MIB\n",
                 program, program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool memory = false;
    bool blockLoop = false;
    bool parallel = false;
    std::string inflight;
    while (!args.empty() && args.front().rfind("--", 0) == 0) {
        if (args.front() == "--memory") {
            memory = true;
        } else if (args.front() == "--block-loop") {
            blockLoop = true;
        } else if (args.front() == "--parallel") {
            parallel = true;
        } else if (args.front() == "--inflight" && args.size() > 1) {
            args.erase(args.begin());
            inflight = args.front();
        } else {
            return usage(argv[0]);
        }
        args.erase(args.begin());
    }

    if (memory) {
        if (args.size() != 1) {
            return usage(argv[0]);
        }
        const int64_t mib = std::atoll(args[0].c_str());
        MemoryDisk disk(mib * 2048);
        BenchMachine machine;
        machine.diskService().setMaxInFlight(blockLoop ? 0 : maxRunsInFlight);
        machine.diskService().addDisk(disk);
        if (!runErase(machine, 2, 1, 1)) {
            return 1;
        }
        for (const SweepTiming& sweep : machine.sweeps()) {
            std::printf("%-6s sweep: cpu %7.3f s/GiB (%8.1f MiB/s)\n",
                        sweep.write ? "write" : "verify", sweep.cpu / (sweep.bytes / gibibyte),
                        sweep.bytes / mebibyte / sweep.seconds);
        }
        printMemoryFloor(disk.data(), disk.bytes());
        return 0;
    }

    if (args.size() < 3) {
        return usage(argv[0]);
    }
    const int passes = std::atoi(args[0].c_str());
    const int verifications = std::atoi(args[1].c_str());
    std::optional<OpenedDisks> disks =
        openBenchDisks(std::vector<std::string>(args.begin() + 2, args.end()));
    std::unique_ptr<InflightSampler> sampler;
    if (!disks || !openInflightSampler(inflight, sampler)) {
        return 2;
    }
    OpenedDisks& opened = *disks;
    BenchMachine machine;
    machine.sampleWith(sampler.get());
    machine.diskService().setMaxInFlight(blockLoop ? 0 : maxRunsInFlight);
    for (auto& disk : opened.disks) {
        machine.diskService().addDisk(*disk);
    }
    if (!runErase(machine, passes, verifications, opened.disks.size(), parallel)) {
        return 1;
    }
    printSweeps(machine.sweeps());
    return 0;
}
