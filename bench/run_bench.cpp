// Times the disks' own runs, with nothing of the program between them: how
// fast the Linux disks write and verify whole disks in runs of 300 blocks
// when runs are started ahead of time, one disk after another or all at
// once. It shows what the disks give the sweeps, which start the next run
// while the last one completes.
//
//   kehrwerk_run_bench [--started N] [--together] [--inflight FILE] DISK...
//
// Each DISK (as the program takes them) is written whole from seven block
// buffers of 16 KiB on huge pages, taken in a fixed mixed order as a pass
// takes its pattern buffers, flushed, then read back whole and every block
// compared with its buffer. Each disk keeps N runs started (1 to 2; 1: each
// run is finished before the next starts; 2: the next is started while the
// last completes, as the sweeps keep them). With --together every disk is
// written at once, and then read at once, waiting for whichever disk's run
// is done; else disk after disk. One line per sweep gives MiB, wall
// seconds, MiB/s, CPU seconds per GiB and, with --inflight (the
// /sys/block/NAME/inflight of a device), that device's idle share while
// writing.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench_clocks.h"
#include "bench_disks.h"
#include "inflight_sampler.h"
#include "platform/bios_calls.h"
#include "platform/block_run.h"
#include "platform/linux/huge_page_memory.h"

namespace {

constexpr int patternBuffers = 7;
constexpr int sequenceLength = 997;

// The pattern buffers and the order blocks take them in.
struct Pattern {
    Pattern() : memory(patternBuffers * blockBytes) {
        for (int b = 0; b < patternBuffers; ++b) {
            std::memset(memory.data() + b * blockBytes, 0x11 * (b + 1), blockBytes);
        }
        uint32_t state = 12345;
        for (int& index : sequence) {
            state = state * 1103515245 + 12345;
            index = static_cast<int>((state >> 16) % patternBuffers);
        }
    }
    const uint8_t* block(int64_t n) {
        return memory.data() + sequence[n % sequenceLength] * blockBytes;
    }

    HugePageMemory memory;
    int sequence[sequenceLength] = {};
};

// One disk's sweep: its runs in order, those started and not finished.
struct DiskSweep {
    DiskBackend* disk = nullptr;
    int64_t blockSectors = 0;
    int64_t blocks = 0;  // whole blocks, then one tail block if any
    int64_t tailSectors = 0;
    int64_t next = 0;  // the next block to start
    // The tickets of the runs in flight, the oldest first.
    std::deque<RunTicket> started;
    bool failed = false;

    bool done() const { return next == blocks + (tailSectors > 0 ? 1 : 0) && started.empty(); }
    DiskRun nextRun() const {
        if (next == blocks) {
            return {next * blockSectors, static_cast<uint16_t>(tailSectors), 1};
        }
        const int64_t count = std::min<int64_t>(maxRunBlocks, blocks - next);
        return {next * blockSectors, static_cast<uint16_t>(blockSectors),
                static_cast<int16_t>(count)};
    }
    bool hasNext() const { return next < blocks + (tailSectors > 0 ? 1 : 0); }
};

// Starts runs on `sweep` until it has `started` in flight or none is left.
void startRuns(DiskSweep& sweep, bool write, int started, Pattern& pattern) {
    while (sweep.hasNext() && static_cast<int>(sweep.started.size()) < started) {
        const DiskRun run = sweep.nextRun();
        const int64_t firstBlock = sweep.next;
        if (write) {
            const uint8_t* sources[maxRunBlocks];
            for (int16_t i = 0; i < run.blockCount; ++i) {
                sources[i] = pattern.block(firstBlock + i);
            }
            sweep.started.push_back(sweep.disk->startWriteRun(run, sources));
        } else {
            sweep.started.push_back(sweep.disk->startReadRun(run));
        }
        sweep.next += run.blockCount;
    }
}

// Finishes the oldest run of `sweep`; a read run is compared block by block.
void finishRun(DiskSweep& sweep, bool write, Pattern& pattern) {
    const RunTicket ticket = sweep.started.front();
    sweep.started.pop_front();
    const DiskRun& run = ticket.run;
    uint8_t* data = nullptr;
    if (sweep.disk->finishRun(ticket, data) != bios_status::ok) {
        sweep.failed = true;
        return;
    }
    if (write) {
        return;
    }
    const std::size_t bytes = std::size_t{run.blockSectors} * sweep.disk->bytesPerSector();
    const int64_t firstBlock = run.firstSector / sweep.blockSectors;
    for (int16_t i = 0; i < run.blockCount; ++i) {
        if (std::memcmp(data + bytes * static_cast<std::size_t>(i), pattern.block(firstBlock + i),
                        bytes) != 0) {
            sweep.failed = true;
        }
    }
}

// Sweeps `sweeps` all at once; false when a run failed or a block differed.
bool sweepTogether(std::vector<DiskSweep>& sweeps, bool write, int started, Pattern& pattern) {
    for (DiskSweep& sweep : sweeps) {
        startRuns(sweep, write, started, pattern);
    }
    std::vector<DiskInFlight> disks(sweeps.size());
    int last = -1;
    for (;;) {
        for (std::size_t d = 0; d < sweeps.size(); ++d) {
            const std::deque<RunTicket>& inFlight = sweeps[d].started;
            disks[d] = {sweeps[d].disk, inFlight.empty() ? nullptr : &inFlight.front()};
        }
        last = waitForRun(disks, last);
        if (last < 0) {
            break;
        }
        DiskSweep& sweep = sweeps[static_cast<std::size_t>(last)];
        finishRun(sweep, write, pattern);
        startRuns(sweep, write, started, pattern);
    }
    for (const DiskSweep& sweep : sweeps) {
        if (sweep.failed || !sweep.done()) {
            return false;
        }
    }
    return true;
}

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--started N] [--together] [--inflight FILE] DISK...\n",
                 program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int started = 1;
    bool together = false;
    std::string inflight;
    while (!args.empty() && args.front().rfind("--", 0) == 0) {
        if (args.front() == "--started" && args.size() > 1) {
            args.erase(args.begin());
            started = std::atoi(args.front().c_str());
        } else if (args.front() == "--together") {
            together = true;
        } else if (args.front() == "--inflight" && args.size() > 1) {
            args.erase(args.begin());
            inflight = args.front();
        } else {
            return usage(argv[0]);
        }
        args.erase(args.begin());
    }
    if (args.empty() || started < 1 || started > maxStartedRuns) {
        return usage(argv[0]);
    }
    std::optional<OpenedDisks> disks = openBenchDisks(args);
    std::unique_ptr<InflightSampler> sampler;
    if (!disks || !openInflightSampler(inflight, sampler)) {
        return 2;
    }
    OpenedDisks& opened = *disks;

    Pattern pattern;
    double bytes = 0;
    for (const auto& disk : opened.disks) {
        bytes += static_cast<double>(disk->sectorCount()) * disk->bytesPerSector();
    }
    for (const bool write : {true, false}) {
        std::vector<DiskSweep> sweeps;
        for (const auto& disk : opened.disks) {
            DiskSweep sweep;
            sweep.disk = disk.get();
            sweep.blockSectors = blockBytes / disk->bytesPerSector();
            sweep.blocks = disk->sectorCount() / sweep.blockSectors;
            sweep.tailSectors = disk->sectorCount() % sweep.blockSectors;
            sweeps.push_back(std::move(sweep));
        }
        if (write && sampler) {
            sampler->start();
        }
        const double startWall = wallSeconds();
        const double startCpu = cpuSeconds() - (sampler ? sampler->cpuSeconds() : 0);
        bool ok = true;
        if (together) {
            ok = sweepTogether(sweeps, write, started, pattern);
        } else {
            for (DiskSweep& sweep : sweeps) {
                std::vector<DiskSweep> one(1, std::move(sweep));
                ok = sweepTogether(one, write, started, pattern) && ok;
            }
        }
        for (const auto& disk : opened.disks) {
            if (write && disk->flush() != bios_status::ok) {
                ok = false;
            }
        }
        const double seconds = wallSeconds() - startWall;
        const double cpu = cpuSeconds() - (sampler ? sampler->cpuSeconds() : 0) - startCpu;
        if (!ok) {
            std::fprintf(stderr, "a %s run failed or read back other bytes\n",
                         write ? "write" : "read");
            return 1;
        }
        std::printf("%-6s sweep: %10.1f MiB in %8.3f s = %8.1f MiB/s, cpu %7.3f s/GiB",
                    write ? "write" : "verify", bytes / mebibyte, seconds,
                    bytes / mebibyte / seconds, cpu / (bytes / gibibyte));
        if (write && sampler) {
            std::printf(", idle %5.3f", sampler->finish());
        }
        std::printf("\n");
    }
    return 0;
}
