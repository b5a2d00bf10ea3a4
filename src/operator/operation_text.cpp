/*
 * Words a sweep and its parts for the operator: patternName and passLabel supply the pieces that
 * operationText joins, first the action, then the disk or disks it runs on.
 */
#include "operator/operation_text.h"

#include "format/number_format.h"

// Zeros leave the switch and share the last return with values outside the enumeration.
PatternName patternName(Pattern pattern) {
    switch (pattern) {
        case Pattern::ones:
            return "FFh";
        case Pattern::random:
            return "rand";
        case Pattern::complement:
            return "letztXOR";
        case Pattern::zeros:
            break;
    }
    return "00h";
}

// "100/100" fills the seven characters of PassLabel; numbers of four digits would need a larger
// type.
PassLabel passLabel(int16_t passNumber, int16_t passCount) {
    PassLabel label = trimmedNumberText(passNumber);
    return label.append('/').append(trimmedNumberText(passCount));
}

OperationText operationText(const SweepOperation& operation) {
    const PassLabel pass = passLabel(operation.passNumber, operation.passCount);
    OperationText text;
    if (operation.kind == SweepKind::write) {
        text = "Schreiben (";
        text.append(patternName(operation.pattern)).append(") ").append(pass);
    } else {
        text = cp437("Prüfen ");
        text.append(trimmedNumberText(operation.repetition))
            .append('/')
            .append(trimmedNumberText(operation.verifyCount))
            .append(" nach Schr. ")
            .append(pass)
            .append(" (")
            .append(patternName(operation.pattern))
            .append(')');
    }
    // The drive number is used for a single disk; a sweep over several gives their count.
    if (operation.diskCount > 1) {
        return text.append(" auf ").append(trimmedNumberText(operation.diskCount)).append(" Disks");
    }
    return text.append(" auf Disk ").append(formatHexPadded(operation.driveNumber, 2)).append('h');
}
