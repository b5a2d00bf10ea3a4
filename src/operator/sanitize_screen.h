// What a drive's own erase shows while it runs: on the run screen, its
// operation on row 3 and its progress on the upper bar, with the question
// after Esc; or, when no one watches a screen, lines on standard output.
#pragma once

#include "console/console.h"
#include "engine/sanitize_run.h"
#include "operator/progress_monitor.h"

class SanitizeScreen final : public SanitizeOperator {
  public:
    SanitizeScreen(Console& console, MonitorClock& clock) : console_(console), clock_(clock) {}

    // «Sanitize (Block Erase) auf Disk 80h» on row 3 in colour 6 on 0.
    void showSanitize(const SanitizeStep& step) override;
    // The drive's progress on the upper bar (0 % where it tells none, 100 %
    // once it succeeded), the lower bar at 0 % (no pass has moved a byte)
    // and the elapsed time. Esc asks on row 5 «Sanitize läuft im Laufwerk
    // bis zum Ende. Danach beenden?»: a drive's erase cannot be stopped,
    // and Ja stops the run once it has ended, before the passes.
    bool sanitizeHandOver(const SanitizeStep& step, const SanitizeProgress& progress) override;

  private:
    Console& console_;
    MonitorClock& clock_;
    bool stopAfter_ = false;
};

// A line when an erase begins and every ten seconds while it runs, such as
// «Sanitize (Block Erase) auf Disk 80h: 42.00 %».
class SanitizeLines final : public SanitizeOperator {
  public:
    SanitizeLines(Console& console, MonitorClock& clock) : console_(console), clock_(clock) {}

    void showSanitize(const SanitizeStep& step) override;
    bool sanitizeHandOver(const SanitizeStep& step, const SanitizeProgress& progress) override;

  private:
    Console& console_;
    MonitorClock& clock_;
    bool lineDue_ = false;
    float lastLineSeconds_ = 0;
};
