// A recording fake of the operator the engine meets: it keeps every call in
// order, draws nothing, and stops the run where a test says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "engine/run_operator.h"

// One call the engine made, as the operator received it.
struct SeenCall {
    enum class Kind { operation, transferError, verifyError, resetFailure, handOver };
    Kind kind = Kind::operation;
    SweepOperation operation;  // of `operation`
    int16_t d = -1;
    int64_t errorCount = 0;
    int64_t position = 0;
    uint16_t ax = 0;
    HandOver progress;  // of `handOver`
};

// What the sweeps reported of one disk's errors: "transfer" with its AX,
// "verify", or "reset" with its AX.
struct SeenError {
    SeenCall::Kind kind;
    int16_t d;
    int64_t errorCount;
    int64_t position;
    uint16_t ax;
    bool operator==(const SeenError&) const = default;
};

inline void PrintTo(const SeenError& e, std::ostream* out) {
    const char* kinds[] = {"operation", "transfer", "verify", "reset", "handOver"};
    *out << kinds[static_cast<int>(e.kind)] << " d" << e.d << " #" << e.errorCount << " @"
         << e.position << " ax " << std::hex << e.ax << std::dec;
}

inline SeenError transferError(int16_t d, int64_t errorCount, int64_t position, uint16_t ax) {
    return {SeenCall::Kind::transferError, d, errorCount, position, ax};
}
inline SeenError verifyError(int16_t d, int64_t errorCount, int64_t position) {
    return {SeenCall::Kind::verifyError, d, errorCount, position, 0};
}
inline SeenError resetFailure(int16_t d, uint16_t ax) {
    return {SeenCall::Kind::resetFailure, d, 0, 0, ax};
}

struct SeenHandOver {
    SweepOperation operation;  // the operation shown last
    HandOver progress;
};

class RecordingOperator final : public RunOperator {
  public:
    void showOperation(const SweepOperation& operation) override {
        SeenCall call;
        call.operation = operation;
        calls.push_back(call);
        lastOperation = operation;
    }
    void showTransferError(int16_t d, int64_t errorCount, int64_t position, uint16_t ax) override {
        record({SeenCall::Kind::transferError, {}, d, errorCount, position, ax, {}});
    }
    void showVerifyError(int16_t d, int64_t errorCount, int64_t position) override {
        record({SeenCall::Kind::verifyError, {}, d, errorCount, position, 0, {}});
    }
    void showResetFailure(int16_t d, uint16_t ax) override {
        record({SeenCall::Kind::resetFailure, {}, d, 0, 0, ax, {}});
    }
    bool handOver(const HandOver& progress) override {
        calls.push_back({SeenCall::Kind::handOver, lastOperation, -1, 0, 0, 0, progress});
        handOvers.push_back({lastOperation, progress});
        if (onHandOver) {
            onHandOver();
        }
        return handOvers.size() != stopAtHandOver;
    }

    // The errors and reset failures, in the order they were shown.
    std::vector<SeenError> errors() const {
        std::vector<SeenError> result;
        for (const SeenCall& call : calls) {
            if (call.kind != SeenCall::Kind::operation && call.kind != SeenCall::Kind::handOver) {
                result.push_back({call.kind, call.d, call.errorCount, call.position, call.ax});
            }
        }
        return result;
    }

    // The operations begun, in order.
    std::vector<SweepOperation> operations() const {
        std::vector<SweepOperation> result;
        for (const SeenCall& call : calls) {
            if (call.kind == SeenCall::Kind::operation) {
                result.push_back(call.operation);
            }
        }
        return result;
    }

    std::vector<SeenCall> calls;
    std::vector<SeenHandOver> handOvers;
    SweepOperation lastOperation;
    // The hand-over (counted from 1) at which the run is to stop; 0: never.
    std::size_t stopAtHandOver = 0;
    // Called at every hand-over, after it was recorded.
    std::function<void()> onHandOver;

  private:
    void record(const SeenCall& call) { calls.push_back(call); }
};

// A write sweep of pass `passNumber` of `passCount` over `drive`, and the
// verify sweep `repetition` of `verifyCount` after it.
inline SweepOperation writing(int16_t passNumber, int16_t passCount, Pattern pattern,
                              uint16_t drive) {
    return {SweepKind::write, passNumber, passCount, pattern, 0, 0, drive};
}
inline SweepOperation verifying(int16_t repetition, int16_t verifyCount, int16_t passNumber,
                                int16_t passCount, Pattern pattern, uint16_t drive) {
    return {SweepKind::verify, passNumber, passCount, pattern, repetition, verifyCount, drive};
}

inline void PrintTo(const SweepOperation& o, std::ostream* out) {
    const char* patterns[] = {"ones", "random", "complement", "zeros"};
    *out << (o.kind == SweepKind::write ? "write " : "verify ") << o.passNumber << "/"
         << o.passCount << " " << patterns[static_cast<int>(o.pattern)];
    if (o.kind == SweepKind::verify) {
        *out << " repetition " << o.repetition << "/" << o.verifyCount;
    }
    *out << " on " << std::hex << o.driveNumber << std::dec << "h";
}
