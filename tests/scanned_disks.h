// Disks on the sim, scanned as the program scans them at start-up: for the
// tests of the scan and of what the program makes of its facts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "bios/disk_scan.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"

struct ScannedDisks {
    ScannedDisks()
        : buffers{sim.allocateConventional(driveParameterBytes),
                  sim.allocateConventional(identifyBytes)} {}
    ScannedDisks(const ScannedDisks&) = delete;
    ScannedDisks& operator=(const ScannedDisks&) = delete;

    SimDisk& disk(SimDiskConfig config) {
        disks.push_back(std::make_unique<SimDisk>(std::move(config)));
        sim.addDisk(*disks.back());
        return *disks.back();
    }
    SimDisk& disk(int64_t sectors, BiosMode mode = BiosMode::extended) {
        SimDiskConfig config;
        config.sectorCount = sectors;
        config.mode = mode;
        return disk(config);
    }

    // The scan, with the BIOS calls recorded from its first on.
    void scan() {
        sim.clearBiosCalls();
        scanDisks(sim, sim, buffers, table);
    }

    SimPlatform sim;
    ScanBuffers buffers;
    DiskTable table;
    std::vector<std::unique_ptr<SimDisk>> disks;
};
