#include "console/selection_menu.h"

#include "flow/program.h"

MenuOutcome runSelectionMenu(Program& program) {
    (void)program;
    return MenuOutcome::quit;
}
void drawPassCount(Program& program) { (void)program; }
void drawUnverifiedPasses(Program& program) { (void)program; }
void drawVerifyCount(Program& program) { (void)program; }
