// The options and disk selection menu.
#pragma once

struct Program;

enum class MenuOutcome { start, quit };

MenuOutcome runSelectionMenu(Program& program);
void drawPassCount(Program& program);
void drawUnverifiedPasses(Program& program);
void drawVerifyCount(Program& program);
