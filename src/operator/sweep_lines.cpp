/*
 * Turns sweep progress into occasional text lines. Announcing an operation only stores its text
 * and marks a line as due; the next hand-over supplies the figures and prints it. Later hand-overs
 * print again once enough run time has passed since the last line.
 */
#include "operator/sweep_lines.h"

namespace {
// A picture's text without the blanks that pad it on the left.
Text withoutPadding(const Text& text) {
    std::size_t first = 0;
    while (first < text.length && text.bytes[first] == ' ') {
        ++first;
    }
    return Text().appendBytes(text.bytes + first, text.length - first);
}
}  // namespace

Text sweepLine(const OperationText& operation, const HandOver& progress, float elapsedSeconds) {
    // With no time elapsed there is no rate to compute, so zero bytes over one second stand in.
    const Text speed =
        elapsedSeconds > 0 ? speedText(progress.bytesDone, elapsedSeconds) : speedText(0, 1);
    return Text(operation)
        .append(": ")
        .append(withoutPadding(percentText(static_cast<double>(progress.position),
                                           static_cast<double>(progress.sectorCount))))
        .append(", gesamt ")
        .append(withoutPadding(percentText(progress.bytesDone, progress.totalBytes)))
        .append(", ")
        .append(withoutPadding(speed));
}

void SweepLines::showOperation(const SweepOperation& operation) {
    operation_ = operationText(operation);
    lineDue_ = true;
}

bool SweepLines::handOver(const HandOver& progress) {
    const float elapsed = elapsedRunSeconds(clock_, readClock(console_));
    // After a line at 12 s the next comes from 22 s on; a sweep announced at 15 s prints at its
    // first hand-over and restarts the interval there.
    if (lineDue_ || elapsed - lastLineSeconds_ >= secondsBetweenLines) {
        printLine(console_, sweepLine(operation_, progress, elapsed));
        lastLineSeconds_ = elapsed;
        lineDue_ = false;
    }
    return true;
}
