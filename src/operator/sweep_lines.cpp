/*
 * Reports a run as text lines instead of a screen. showOperation stores the sweep's name and path
 * and marks a line as due; handOver decides by the run's clock when to print it through sweepLine,
 * then keeps time and bytes as the base of the next speed.
 */
#include "operator/sweep_lines.h"

#include "platform/bios_calls.h"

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

Text sweepLine(const OperationText& operation, const DiskPathText& path, const HandOver& progress,
               double bytes, float seconds) {
    Text line(operation);
    if (!path.empty()) {
        line.append(" (").append(path).append(")");
    }
    // Without elapsed time the speed is given as 0, which avoids a division by zero.
    const Text speed = seconds > 0 ? speedText(bytes, seconds) : speedText(0, 1);
    return line.append(": ")
        .append(withoutPadding(percentText(static_cast<double>(progress.position),
                                           static_cast<double>(progress.sectorCount))))
        .append(", gesamt ")
        .append(withoutPadding(percentText(progress.bytesDone, progress.totalBytes)))
        .append(", ")
        .append(withoutPadding(speed));
}

void SweepLines::showOperation(const SweepOperation& operation) {
    operation_ = operationText(operation);
    const int16_t drive = static_cast<int16_t>(operation.driveNumber - firstHardDisk);
    // With several disks the drive number may name none, and the range check keeps the index
    // inside paths_.
    const bool one = operation.diskCount == 1 && drive >= 0 && drive < maxDisks;
    path_ = paths_ != nullptr && one ? paths_[drive] : DiskPathText();
    lineDue_ = true;
}

bool SweepLines::handOver(const HandOver& progress) {
    const float elapsed = elapsedRunSeconds(clock_, readClock(console_));
    const float seconds = elapsed - lastLineSeconds_;
    // The time counts from the last line, even one of an earlier sweep. After a line at 12.0 s, a
    // new sweep prints nothing at 12.4 s unless it ends there, but does at 13.1 s; its next line
    // comes from 23.1 s on.
    const bool due = lineDue_ ? seconds >= shortestSpeedSeconds || progress.sweepEnd
                              : seconds >= secondsBetweenLines;
    if (due) {
        printLine(console_, sweepLine(operation_, path_, progress,
                                      progress.bytesDone - lastLineBytes_, seconds));
        lastLineSeconds_ = elapsed;
        lastLineBytes_ = progress.bytesDone;
        lineDue_ = false;
    }
    return true;
}
