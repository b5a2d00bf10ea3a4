/*
 * Leaves the answer as it was, so callers must set it beforehand.
 */
#include "console/yes_no_prompt.h"

#include "flow/program.h"

void askYesNo(Program& program, int16_t row, const Text& question, bool& answer) {
    (void)program, (void)row, (void)question, (void)answer;
}
