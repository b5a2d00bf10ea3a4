// A recording fake of what the sweeps show, for the engine's tests: it
// keeps every call, draws it on the run screen as the program would (so
// tests can also read the screen), and stops the run where a test says.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/erase_job.h"
#include "flow/program.h"
#include "operator/sweep_screen.h"

struct SeenHandOver {
    std::string operation;  // the operation shown last
    HandOver progress;
};

class RecordingDisplay final : public SweepDisplay {
  public:
    explicit RecordingDisplay(Program& program) : screen_(program.console, program.clock) {}

    void showOperation(const OperationText& operation, SweepKind kind) override {
        lastOperation = std::string(operation.bytes, operation.length);
        screen_.showOperation(operation, kind);
    }
    void showTransferError(int16_t d, int64_t errorCount, int64_t position, uint16_t ax) override {
        screen_.showTransferError(d, errorCount, position, ax);
    }
    void showVerifyError(int16_t d, int64_t errorCount, int64_t position) override {
        screen_.showVerifyError(d, errorCount, position);
    }
    void showResetFailure(int16_t d, uint16_t ax) override { screen_.showResetFailure(d, ax); }
    bool handOver(const HandOver& progress) override {
        handOvers.push_back({lastOperation, progress});
        if (onHandOver) {
            onHandOver();
        }
        const bool goOn = screen_.handOver(progress);
        return goOn && handOvers.size() != stopAtHandOver;
    }

    std::string lastOperation;
    std::vector<SeenHandOver> handOvers;
    // The hand-over (counted from 1) at which the run is to stop; 0: never.
    std::size_t stopAtHandOver = 0;
    // Called at every hand-over, after it was recorded.
    std::function<void()> onHandOver;

  private:
    SweepScreen screen_;
};

// The erase run of `program`, shown on `display`.
inline EraseJob eraseJobOf(Program& program, SweepDisplay& display) {
    return EraseJob{program.platform, program.bank,     program.pass,     program.diskTable,
                    program.settings, program.progress, program.blockRun, display};
}
