/*
 * Shows a drive's own erase either on the run screen or as printed lines, with the bar, percentage
 * and clock functions of the progress monitor. Both classes learn of an erase through showSanitize
 * and then get its progress through sanitizeHandOver, which returns false to ask for a stop. They
 * hold the clock by reference, so elapsed time counts from that clock's start, not from the start
 * of the erase.
 */
#include "operator/sanitize_screen.h"

#include "operator/sanitize_texts.h"
#include "operator/sweep_screen.h"
#include "operator/yes_no_prompt.h"

// A build without the drive's own erase shows none.
#if KEHRWERK_DRIVE_ERASE
namespace {
constexpr int16_t sweepBarRow = 4;
constexpr int16_t questionRow = 5;
constexpr int16_t totalBarRow = 7;
constexpr int16_t elapsedRow = 10;
constexpr double progressWhole = 65536.0;

double shownProgress(const SanitizeProgress& progress) {
    if (progress.state == SanitizeState::succeeded) {
        return progressWhole;
    }
    // The figure is a share of 65536, so 32768 shows as 50.00 %.
    return progress.state == SanitizeState::running && progress.known ? progress.done : 0;
}
}  // namespace

void SanitizeScreen::showSanitize(const SanitizeStep& step) {
    setColour(console_, colour::brown, colour::black);
    showOperation(console_, sanitizeOperationText(step));
    showScreen(console_, ScreenShow::now);
}

bool SanitizeScreen::sanitizeHandOver(const SanitizeStep&, const SanitizeProgress& progress) {
    drawProgressBar(console_, sweepBarRow, shownProgress(progress), progressWhole);
    // The whole is 1 because a whole of 0 counts as done and would show 100 %.
    drawProgressBar(console_, totalBarRow, 0, 1);
    const float now = readClock(console_);
    drawDuration(console_, elapsedRow, elapsedRunSeconds(clock_, now));
    const KeyText k = readKeyEscFirst(console_);
    // After a Ja, a further Esc only beeps like other keys, and stopAfter_ stays set, so later
    // hand-overs return false too.
    if (isKey(k, key::escape) && !stopAfter_) {
        bool answer = false;
        askYesNo(console_, questionRow,
                 cp437("Sanitize läuft im Laufwerk bis zum Ende. Danach beenden?"), answer, true);
        stopAfter_ = answer;
    } else if (!k.empty()) {
        beep(console_);
    }
    showScreen(console_,
               progress.state == SanitizeState::running ? ScreenShow::whenDue : ScreenShow::now);
    return !stopAfter_;
}

void SanitizeLines::showSanitize(const SanitizeStep&) {
    lineDue_ = true;
}

bool SanitizeLines::sanitizeHandOver(const SanitizeStep& step, const SanitizeProgress& progress) {
    const float elapsed = elapsedRunSeconds(clock_, readClock(console_));
    const bool ended = progress.state != SanitizeState::running;
    // The first hand-over after showSanitize prints at once, and the end is printed without
    // waiting for the ten seconds.
    if (lineDue_ || ended || elapsed - lastLineSeconds_ >= 10.0f) {
        Text line = Text(sanitizeOperationText(step)).append(": ");
        if (ended) {
            if (progress.state == SanitizeState::succeeded) {
                line.append("beendet");
            } else {
                line.append("fehlgeschlagen");
            }
        } else {
            const Text percent = percentText(shownProgress(progress), progressWhole);
            // The picture pads on the left; the blanks are skipped so that one blank follows the
            // colon.
            std::size_t first = 0;
            while (first < percent.length && percent.bytes[first] == ' ') {
                ++first;
            }
            line.appendBytes(percent.bytes + first, percent.length - first);
        }
        printLine(console_, line);
        lastLineSeconds_ = elapsed;
        lineDue_ = false;
    }
    return true;
}
#endif
